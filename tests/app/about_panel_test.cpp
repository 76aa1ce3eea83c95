/*
 * Checks the about panel's texts and icon, and that its closing shortcuts merely hide it. The
 * fixture prepares the application and its window icon before each test body constructs a panel.
 */
#include "app/about_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QTest>

#include "app/build_info.h"
#include "test_application.h"

namespace plumvane {
namespace {

class About : public testing::Test {
protected:
    void SetUp() override {
        testApplication();
        QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/plumvane.svg")));
    }

    // A failed ASSERT returns from this helper only; the calling test carries on with its next
    // statement.
    void showActive(AboutPanel& panel) {
        panel.show();
        panel.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    }
};

TEST_F(About, ShowsTheVersionLineAndCopyright) {
    AboutPanel panel;
    EXPECT_EQ(panel.windowTitle(), QStringLiteral("About plumvane"));
    EXPECT_EQ(panel.versionText(), versionLine(applicationVersion(), readRevision()));
    EXPECT_TRUE(panel.versionText().startsWith(QStringLiteral("Version 0.")));
    EXPECT_FALSE(panel.versionText().contains('\n'));
    EXPECT_EQ(panel.copyrightText(), applicationCopyright().value_or(QString()));
    bool hasIcon = false;
    for (const QLabel* label : panel.findChildren<QLabel*>()) {
        if (!label->pixmap().isNull()) {
            hasIcon = true;
            EXPECT_EQ(label->size(), QSize(64, 64));
        }
    }
    // Without this flag the loop would also pass when no label had a pixmap.
    EXPECT_TRUE(hasIcon);
}

TEST_F(About, EscapeAndCtrlShiftWCloseWithoutDestroying) {
    AboutPanel panel;
    // One panel serves both shortcuts, so the second round also proves that a closed panel can be
    // shown again.
    for (const QKeyCombination keys :
         {QKeyCombination(Qt::Key_Escape),
          QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_W)}) {
        showActive(panel);
        QTest::keyClick(&panel, keys.key(), keys.keyboardModifiers());
        EXPECT_FALSE(panel.isVisible()) << keys.toCombined();
    }
}

}  // namespace
}  // namespace plumvane
