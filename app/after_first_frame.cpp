/*
 * Runs a callback on the first of two triggers, a view's frame swap or a timer, and sets the
 * application-wide window icon.
 */
#include "app/after_first_frame.h"

#include <QGuiApplication>
#include <QIcon>
#include <QOpenGLWidget>
#include <QTimer>
#include <memory>

#include "app/build_info.h"

namespace plumvane {

void runAfterFirstFrame(QOpenGLWidget* view, QObject* context, std::function<void()> work) {
    // Each connection copies the lambda, so the flag is shared through a pointer.
    auto once = [done = std::make_shared<bool>(false), work = std::move(work)] {
        if (*done) return;
        *done = true;
        work();
    };
    if (view) QObject::connect(view, &QOpenGLWidget::frameSwapped, context, once);
    QTimer::singleShot(1000, context, once);
}

void installApplicationIcon() {
    QGuiApplication::setWindowIcon(
        QIcon::fromTheme(applicationId(), QIcon(QStringLiteral(":/icons/plumvane.svg"))));
}

}  // namespace plumvane
