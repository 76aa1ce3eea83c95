// Start-up work that the first frame need not wait for: looking icons up in the icon theme is a
// noticeable part of start-up, and the window manager and the menus can take them a moment later.
#pragma once

#include <functional>

class QObject;
class QOpenGLWidget;

namespace plumvane {

// Runs `work` once: when `view` has shown its first frame, or after a second at the latest (a
// window that is never exposed draws no frame). Nothing runs once `context` is gone.
void runAfterFirstFrame(QOpenGLWidget* view, QObject* context, std::function<void()> work);

// The icon of every window: the icon theme's entry for the application id, or the one built in.
void installApplicationIcon();

}  // namespace plumvane
