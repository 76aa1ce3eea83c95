/*
 * Drives a real terminal view from tests and reads back what it sends. Output travels straight
 * from feed() into the view, while input goes from the view through its session into a record file
 * that takeReceived() cuts up at markers. Waiting is done by spinning the event loop on the
 * calling thread, so widgets, layout and session callbacks keep working while a test polls. The
 * application and the renderer are built on first use and outlive the windows, so a window has to
 * undo its changes to the renderer when it goes.
 */
#include "tests/view/view_harness.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QFont>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "render/gl_setup.h"
#include "render/terminal_renderer.h"

namespace plumvane::testing {

namespace {

// Without PLUMVANE_BIN the path is relative to the executable's directory, which Qt only knows
// once the application object exists.
std::string fixture(std::string_view name) {
    const char* bin = std::getenv("PLUMVANE_BIN");
    const std::string base =
        bin ? std::string(bin) : QCoreApplication::applicationDirPath().toStdString() + "/..";
    return base + "/fixtures/" + std::string(name);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace

void ensureApplication() {
    if (QApplication::instance()) return;
    configureOpenGL();
    // QApplication keeps references to argc and argv for as long as it lives, so all three are
    // static rather than locals.
    static int argc = 1;
    static char name[] = "view_test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: tearing down the global share context during static destruction, after
    // every test has passed, would crash.
    new QApplication(argc, argv);
}

std::shared_ptr<TerminalRenderer> sharedRenderer() {
    static std::shared_ptr<TerminalRenderer> renderer = [] {
        ensureApplication();
        QFont font(QStringLiteral("DejaVu Sans Mono"));
        font.setStyleHint(QFont::Monospace);
        font.setPointSizeF(12);
        auto result = TerminalRenderer::create(font);
        if (auto* error = std::get_if<RendererError>(&result)) {
            ADD_FAILURE() << "no renderer: " << error->description.toStdString();
            // ADD_FAILURE only records the failure and carries on. Without a renderer there is
            // nothing to return, so the process ends here.
            std::abort();
        }
        return std::get<std::shared_ptr<TerminalRenderer>>(result);
    }();
    return renderer;
}

bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds cap) {
    QDeadlineTimer deadline(cap.count());
    // The condition is tested before the deadline, so one that already holds succeeds without
    // running any events, and one that came true during the last pass still counts.
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void runFor(std::chrono::milliseconds time) {
    QDeadlineTimer deadline(time.count());
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TestWindow::TestWindow() : TestWindow(Options{}) {}

TestWindow::TestWindow(Options options) {
    ensureApplication();
    std::string pattern =
        (std::filesystem::temp_directory_path() / "plumvane-view-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so afterwards pattern holds the name of the new
    // directory.
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    dir_ = pattern;
    recordFile_ = dir_ + "/received";

    window_ = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding it to the layout makes the window its parent, so scroll_ is a plain pointer that dies
    // with window_.
    scroll_ = new TerminalScrollView(QRect(QPoint(), options.size), sharedRenderer());
    layout->addWidget(scroll_);
    window_->resize(options.size);
    window_->show();
    if (!QTest::qWaitForWindowExposed(window_.get())) ADD_FAILURE() << "window never exposed";
    window_->activateWindow();
    if (!QTest::qWaitForWindowActive(window_.get())) ADD_FAILURE() << "window never active";
    view().setMouseInputEnabled(options.mouseInput);
    view().setFocus();
    if (!options.shell) return;

    setenv("PLUMVANE_RECORDER_FILE", recordFile_.c_str(), 1);
    // The environment belongs to the whole process, so text set for an earlier window must be
    // removed when this one shows nothing.
    if (options.show.empty())
        unsetenv("PLUMVANE_RECORDER_SHOW");
    else
        setenv("PLUMVANE_RECORDER_SHOW", options.show.c_str(), 1);
    // The output callback can outlive the view. The QPointer turns null when the view is
    // destroyed, and later bytes are dropped.
    QPointer<TerminalView> weak(&view());
    auto started = ShellSession::create(
        fixture("recorder"), screen().columns, screen().rowCount(),
        [weak](std::span<const std::uint8_t> bytes) {
            if (weak) weak->receiveOutput(bytes);
        },
        [] {});
    if (!started) {
        ADD_FAILURE() << "no session: " << started.error().description();
        return;
    }
    session_ = *started;
    view().shell = session_;
    // The record file's existence is the sign that the recorder is ready.
    if (!runUntil([&] { return std::filesystem::exists(recordFile_); }))
        ADD_FAILURE() << "the recorder never became ready";
}

TestWindow::~TestWindow() {
    if (session_) session_->hangUp();
    window_.reset();
    // The renderer is shared, so a font size changed in one test would otherwise carry over to the
    // next window.
    sharedRenderer()->resetFontSize();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

void TestWindow::feed(std::string_view bytes) {
    view().receiveOutput(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string TestWindow::takeReceived() {
    if (!session_) return "<no session>";
    // Static, so a marker is unique across all windows of the process.
    static int count = 0;
    const std::string marker = "\x1d<mark " + std::to_string(++count) + ">\x1d";
    session_->send(marker);
    std::string content;
    std::size_t at = std::string::npos;
    const bool arrived = runUntil([&] {
        content = readFile(recordFile_);
        // The search starts behind the previous marker. If the file holds "ab" and then the
        // 10-byte first marker, the result is "ab" and consumed_ becomes 12. On a timeout
        // consumed_ stays put, leaving the bytes for the next call.
        at = content.find(marker, consumed_);
        return at != std::string::npos;
    });
    if (!arrived) return "<the shell received no marker>";
    std::string result = content.substr(consumed_, at - consumed_);
    consumed_ = at + marker.size();
    return result;
}

void TestWindow::resize(QSize size) {
    window_->resize(size);
    // The layout has no margins, so the scroll view ends up exactly as large as the window.
    if (!runUntil([&] { return scroll_->size() == size; }))
        ADD_FAILURE() << "the window never reached its new size";
}

// With cells 10 wide and 20 high, row 0, column 5 gives (55, 10).
QPointF cellCentre(const TerminalView& view, std::int64_t row, std::int64_t column) {
    const CellSize cell = view.renderer->cellSize();
    return {(static_cast<double>(column) + 0.5) * cell.width,
            (static_cast<double>(row) + 0.5) * cell.height};
}

void Mouse::send(QEvent::Type type,
                 QPointF at,
                 Qt::MouseButton button,
                 Qt::MouseButtons held,
                 Qt::KeyboardModifiers m) {
    QMouseEvent event(type, at, view_.mapToGlobal(at), button, held, m);
    event.setTimestamp(clock_);
    // Delivered synchronously, so the view has handled the event on return. It bypasses the window
    // system, so Qt makes no double-click events out of repeated presses.
    QApplication::sendEvent(&view_, &event);
    clock_ += 10;
}

void Mouse::press(QPointF at, Qt::MouseButton button, Qt::KeyboardModifiers m) {
    // Updated before sending, because a press event lists its own button among those held; a
    // release no longer does.
    held_ |= button;
    send(QEvent::MouseButtonPress, at, button, held_, m);
}

void Mouse::move(QPointF at, Qt::KeyboardModifiers m) {
    send(QEvent::MouseMove, at, Qt::NoButton, held_, m);
}

void Mouse::release(QPointF at, Qt::MouseButton button, Qt::KeyboardModifiers m) {
    held_ &= ~Qt::MouseButtons(button);
    send(QEvent::MouseButtonRelease, at, button, held_, m);
}

void Mouse::click(QPointF at, Qt::MouseButton button, Qt::KeyboardModifiers m) {
    press(at, button, m);
    release(at, button, m);
}

void Mouse::wheel(QPointF at,
                  QPoint angleDelta,
                  QPoint pixelDelta,
                  Qt::ScrollPhase phase,
                  Qt::KeyboardModifiers m) {
    // The event takes the pixel delta before the angle delta, the reverse of this method's
    // parameters.
    QWheelEvent event(at, view_.mapToGlobal(at), pixelDelta, angleDelta, held_, m, phase, false);
    event.setTimestamp(clock_);
    QApplication::sendEvent(&view_, &event);
    clock_ += 10;
}

std::string rowText(const TerminalView& view, std::int64_t row) {
    const TerminalScreen& screen = view.screen;
    // With 30 history rows and the view scrolled back by 4, the top visible row is 26, so row 2
    // reads row 28.
    const std::int64_t top =
        std::max<std::int64_t>(0, screen.historyCount() - view.scrolledBackRows());
    return screen.text({top + row, 0}, {top + row, screen.columns - 1});
}

}  // namespace plumvane::testing
