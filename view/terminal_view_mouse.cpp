// Mouse reporting: which button events and moves reach the shell as reports, the held-button
// record, one report per cell, and the wheel as wheel reports or history scrolling. Left-button
// selection lives in terminal_view_selection.cpp; the bytes come from TerminalScreen::mouseReport.
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include "render/terminal_renderer.h"
#include "session/shell_session.h"
#include "view/terminal_scroll_view.h"
#include "view/terminal_view.h"

namespace plumvane {

namespace {

using Mode = TerminalScreen::MouseTracking;
using Kind = TerminalScreen::MouseEvent::Kind;

// The modes that report releases, and so keep a record of held buttons.
bool reportsReleases(std::optional<Mode> mode) {
    return mode == Mode::button || mode == Mode::drag || mode == Mode::motion;
}

// Qt sends one move event with every held button; a drag belongs to the first held button in
// the order left, right, middle.
Qt::MouseButton draggedButton(Qt::MouseButtons held) {
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
        if (held & b) return b;
    return Qt::NoButton;
}

}  // namespace

// ---- Qt entries ----

void TerminalView::mousePressEvent(QMouseEvent* event) {
    const QPointF point = event->position();
    const int clickCount = clicks.press(event->button(), point.x(), point.y(), event->timestamp());
    const Qt::MouseButton button = event->button();
    if (button == Qt::LeftButton) setFocus(Qt::MouseFocusReason);
    if (mouseInputEnabled) {
        reportButtonEvent(ButtonPhase::down, button, point, event->modifiers());
    } else if (button == Qt::LeftButton) {
        selectionMouseDown(point, event->modifiers(), clickCount);
    } else if (button == Qt::MiddleButton) {
        // The X11 convention: the middle button pastes the primary selection.
        pasteFrom(QClipboard::Selection);
    } else {
        QOpenGLWidget::mousePressEvent(event);
    }
}

void TerminalView::mouseMoveEvent(QMouseEvent* event) {
    const Qt::MouseButton button = draggedButton(event->buttons());
    if (button == Qt::NoButton) {
        if (mouseInputEnabled) reportMotion(event);
        return;
    }
    if (mouseInputEnabled)
        reportButtonEvent(ButtonPhase::dragged, button, event->position(), event->modifiers());
    else if (button == Qt::LeftButton)
        selectionMouseDragged(event->position());
    else
        QOpenGLWidget::mouseMoveEvent(event);
}

void TerminalView::mouseReleaseEvent(QMouseEvent* event) {
    const Qt::MouseButton button = event->button();
    if (mouseInputEnabled)
        reportButtonEvent(ButtonPhase::up, button, event->position(), event->modifiers());
    else if (button == Qt::LeftButton)
        selectionMouseUp();
    else if (button != Qt::MiddleButton)
        QOpenGLWidget::mouseReleaseEvent(event);
}

void TerminalView::wheelEvent(QWheelEvent* event) {
    // Qt's X11 platform turns a wheel turned with Alt held into horizontal scrolling, and a
    // horizontal one into vertical. Alt is Meta here: a program asking for wheel reports expects
    // the axis the wheel really turned, with the Alt bit, and the history scrolls as without Alt.
    if ((event->modifiers() & Qt::AltModifier) &&
        QGuiApplication::platformName() == QLatin1String("xcb")) {
        QWheelEvent untransposed(event->position(), event->globalPosition(),
                                 event->pixelDelta().transposed(), event->angleDelta().transposed(),
                                 event->buttons(), event->modifiers(), event->phase(),
                                 event->inverted(), event->source(), event->pointingDevice());
        untransposed.setTimestamp(event->timestamp());
        scrollWheel(&untransposed);
        event->setAccepted(untransposed.isAccepted());
        return;
    }
    scrollWheel(event);
}

void TerminalView::scrollWheel(QWheelEvent* event) {
    if (reportWheel(event)) return;
    clearScrollRemainders();
    if (TerminalScrollView* scroll = scrollView())
        scroll->scrollWheel(event);
    else
        event->ignore();
}

// ---- Reports ----

std::optional<Position> TerminalView::reportPosition(QPointF point) const {
    // Scrolled back, the pointer is over history rows, which no program can address.
    if (scrolledBackRows() != 0) return std::nullopt;
    return cellAt(point);
}

bool TerminalView::sendMouseReport(TerminalScreen::MouseEvent event,
                                   Position position,
                                   Qt::KeyboardModifiers modifiers) {
    auto session = shell.lock();
    if (!session) return false;
    auto bytes =
        screen.mouseReport(event, position.row, position.column, mouseModifiers(modifiers));
    if (!bytes) return false;
    session->send(*bytes);
    lastMousePosition = position;
    return true;
}

void TerminalView::reportButtonEvent(ButtonPhase phase,
                                     Qt::MouseButton button,
                                     QPointF point,
                                     Qt::KeyboardModifiers modifiers) {
    const std::optional<std::int64_t> code = buttonCode(button);
    if (!code) return;
    const auto held = static_cast<std::uint8_t>(*code);
    const std::optional<Position> position = reportPosition(point);
    switch (phase) {
        case ButtonPhase::down:
            if (!position) return;
            if (sendMouseReport({Kind::press, code}, *position, modifiers) &&
                reportsReleases(screen.mouseTracking))
                reportedMouseButtons.insert(held);
            return;
        case ButtonPhase::up: {
            // No release without a reported press.
            if (reportedMouseButtons.erase(held) == 0) return;
            // Released while scrolled back: where the pointer last was over the grid.
            const std::optional<Position> at = position ? position : lastMousePosition;
            if (!at) return;
            sendMouseReport({Kind::release, code}, *at, modifiers);
            return;
        }
        case ButtonPhase::dragged:
            if (!reportedMouseButtons.contains(held) || !position) return;
            if (lastMousePosition == position) return;  // at most one report per cell
            sendMouseReport({Kind::moved, code}, *position, modifiers);
            return;
    }
}

void TerminalView::reportMotion(QMouseEvent* event) {
    // Moves without a button are reported only in motion mode and only while the window is the
    // active one, as with any pointer the user is not aiming at this terminal.
    if (!mouseInputEnabled || screen.mouseTracking != Mode::motion || !isActiveWindow()) return;
    const std::optional<Position> position = reportPosition(event->position());
    if (!position || lastMousePosition == position) return;
    std::optional<std::int64_t> code;
    if (!reportedMouseButtons.empty()) code = *reportedMouseButtons.begin();
    sendMouseReport({Kind::moved, code}, *position, event->modifiers());
}

bool TerminalView::reportWheel(QWheelEvent* event) {
    if (!mouseInputEnabled || !reportsReleases(screen.mouseTracking)) return false;
    const std::optional<Position> position = reportPosition(event->position());
    if (!position) return false;
    // Inertial scrolling after the fingers have left the pad is never reported.
    if (event->phase() == Qt::ScrollMomentum) {
        clearScrollRemainders();
        return true;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    auto report = [&](std::int64_t code, std::int64_t count) {
        for (std::int64_t i = 0; i < count; ++i)
            sendMouseReport({Kind::wheel, code}, *position, modifiers);
    };
    const QPoint pixels = event->pixelDelta();
    if (pixels.isNull()) {
        scrollRemainder = {};
        const QPoint angle = event->angleDelta();
        const WheelNotches notches = wheelNotches(wheelRemainder, angle.x(), angle.y());
        wheelRemainder = notches.remainder;
        if (notches.code) report(*notches.code, notches.count);
        return true;
    }
    const CellSize cell = renderer->cellSize();
    const TrackpadSteps steps =
        trackpadSteps(scrollRemainder, pixels.x(), pixels.y(), {cell.width, cell.height},
                      event->phase() == Qt::ScrollBegin, event->phase() == Qt::ScrollEnd);
    scrollRemainder = steps.remainder;
    report(steps.vertical > 0 ? wheelUp : wheelDown,
           steps.vertical < 0 ? -steps.vertical : steps.vertical);
    report(steps.horizontal > 0 ? wheelLeft : wheelRight,
           steps.horizontal < 0 ? -steps.horizontal : steps.horizontal);
    return true;
}

void TerminalView::releaseReportedButtons() {
    if (!lastMousePosition) return;
    auto session = shell.lock();
    // There is no event, so the modifiers are the keyboard's as they are now.
    const int modifiers = mouseModifiers(QGuiApplication::queryKeyboardModifiers());
    for (std::uint8_t code : reportedMouseButtons) {
        auto bytes = screen.mouseReport({Kind::release, code}, lastMousePosition->row,
                                        lastMousePosition->column, modifiers);
        if (bytes && session) session->send(*bytes);
    }
}

void TerminalView::clearScrollRemainders() {
    scrollRemainder = {};
    wheelRemainder = {};
}

void TerminalView::mouseTrackingDidChange() {
    clearScrollRemainders();
    // Without releases to report, the held buttons no longer mean anything to the shell.
    if (!reportsReleases(screen.mouseTracking)) reportedMouseButtons.clear();
    if (reportedMouseButtons.empty()) lastMousePosition.reset();
}

}  // namespace plumvane
