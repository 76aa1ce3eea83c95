/*
 * Pins down when runAfterFirstFrame calls its callback: at the view's first frameSwapped signal,
 * after a while if there is no view, and not once the context is destroyed. The last test covers
 * the application icon instead.
 */
#include "app/after_first_frame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QOpenGLWidget>
#include <QTest>
#include <memory>

#include "test_application.h"

namespace plumvane {
namespace {

TEST(AfterFirstFrame, RunsOnceWithTheFirstFrameAndNotBefore) {
    testApplication();
    QOpenGLWidget view;  // never shown: its frames are announced by hand
    QObject context;
    int runs = 0;
    runAfterFirstFrame(&view, &context, [&] { ++runs; });
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0);
    emit view.frameSwapped();
    // No event loop pass lies between the signal and this check, so the callback has to run inside
    // the emit.
    EXPECT_EQ(runs, 1);
    // Neither later frames nor the deadline run it again.
    emit view.frameSwapped();
    QTest::qWait(1200);
    EXPECT_EQ(runs, 1);
}

TEST(AfterFirstFrame, RunsWithoutAFrameAfterAWhile) {
    testApplication();
    QObject context;
    int runs = 0;
    runAfterFirstFrame(nullptr, &context, [&] { ++runs; });
    EXPECT_EQ(runs, 0);
    // Returns as soon as the count is 1; the 10000 ms are only an upper bound.
    EXPECT_TRUE(QTest::qWaitFor([&] { return runs == 1; }, 10000));
}

TEST(AfterFirstFrame, NothingRunsOnceTheContextIsGone) {
    testApplication();
    QOpenGLWidget view;
    auto context = std::make_unique<QObject>();
    int runs = 0;
    runAfterFirstFrame(&view, context.get(), [&] { ++runs; });
    context.reset();
    emit view.frameSwapped();
    QTest::qWait(1200);
    EXPECT_EQ(runs, 0);
}

TEST(AfterFirstFrame, TheApplicationIconIsTheBuiltInOneWithoutATheme) {
    testApplication();
    // A null icon yields a null pixmap, so an icon set earlier cannot satisfy the check below.
    QGuiApplication::setWindowIcon(QIcon());
    installApplicationIcon();
    EXPECT_FALSE(QGuiApplication::windowIcon().pixmap(16, 16).isNull());
}

}  // namespace
}  // namespace plumvane
