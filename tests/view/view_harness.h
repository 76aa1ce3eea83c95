// Harness for the view's GUI tests: one QApplication and one renderer per process, a small
// top-level window hosting a TerminalScrollView whose shell is the recorder fixture (raw mode,
// every byte it receives appended to a file), and helpers that send Qt events to the view.
#pragma once

#include <QEvent>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/terminal_screen.h"
#include "session/shell_session.h"
#include "view/terminal_scroll_view.h"
#include "view/terminal_view.h"

namespace plumvane::testing {

// The QApplication (created with the OpenGL settings) and the renderer every view shares.
void ensureApplication();
std::shared_ptr<TerminalRenderer> sharedRenderer();

// Runs the event loop until `done` holds or `cap` has passed; returns whether `done` held.
bool runUntil(const std::function<bool()>& done,
              std::chrono::milliseconds cap = std::chrono::seconds(10));
// Runs the event loop for a while, for things that must not happen.
void runFor(std::chrono::milliseconds time);

// A window of `size` logical pixels with one terminal. With a shell, the recorder runs in it
// (printing `show` first) and the constructor waits until it is ready for input.
class TestWindow {
public:
    struct Options {
        QSize size{320, 200};
        bool shell = true;
        std::string show;
        bool mouseInput = false;
    };
    TestWindow();
    explicit TestWindow(Options options);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    QWidget& window() { return *window_; }
    TerminalScrollView& scroll() { return *scroll_; }
    TerminalView& view() { return *scroll_->terminal; }
    TerminalScreen& screen() { return scroll_->terminal->screen; }
    const std::shared_ptr<ShellSession>& session() const { return session_; }

    // Shell output straight into the view's output path, as the session delivers it.
    void feed(std::string_view bytes);
    // Every byte the shell received since the last call: a marker is sent behind them through
    // the session and awaited, so an empty result really means that nothing was sent.
    std::string takeReceived();
    // Grows the window's content to `size` and waits for the terminal's layout to follow.
    void resize(QSize size);

private:
    std::string recordFile_;
    std::string dir_;
    std::size_t consumed_ = 0;
    std::unique_ptr<QWidget> window_;
    TerminalScrollView* scroll_ = nullptr;
    std::shared_ptr<ShellSession> session_;
};

// The centre of a visible-grid cell, in view coordinates.
QPointF cellCentre(const TerminalView& view, std::int64_t row, std::int64_t column);

// Mouse and wheel events sent straight to the view, with explicit timestamps so that click
// counting is under the test's control. Each call advances the clock by `afterMs`.
class Mouse {
public:
    explicit Mouse(TerminalView& view) : view_(view) {}
    void press(QPointF at, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers m = {});
    // Moves with the buttons pressed through this object still held.
    void move(QPointF at, Qt::KeyboardModifiers m = {});
    void release(QPointF at, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers m = {});
    void click(QPointF at, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers m = {});
    void wheel(QPointF at,
               QPoint angleDelta,
               QPoint pixelDelta = {},
               Qt::ScrollPhase phase = Qt::NoScrollPhase,
               Qt::KeyboardModifiers m = {});
    // A pause longer than the double-click interval.
    void pause() { clock_ += 5000; }

private:
    void send(QEvent::Type type,
              QPointF at,
              Qt::MouseButton button,
              Qt::MouseButtons held,
              Qt::KeyboardModifiers m);
    TerminalView& view_;
    Qt::MouseButtons held_;
    std::uint64_t clock_ = 100000;
};

// The text of visible-grid row `row` (trailing blanks dropped).
std::string rowText(const TerminalView& view, std::int64_t row);

}  // namespace plumvane::testing
