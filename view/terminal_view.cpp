// TerminalView's life cycle: construction, the output path, the layout path, drawing only on
// request and only while displayed, the mouse-input switch and menu validation.
#include "view/terminal_view.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QScreen>
#include <QStyleHints>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "render/terminal_renderer.h"
#include "session/shell_session.h"
#include "view/terminal_scroll_view.h"

namespace plumvane {

namespace {

// Whole cells in a length: truncated, at least 1, and no more than the screen can hold (the
// screen clamps its size there too, so comparing against the clamped count keeps a huge window
// from looking resized at every layout).
std::int64_t cellsIn(double length, double cell, std::int64_t limit) {
    const double q = std::trunc(length / cell);
    if (!(q >= 1)) return 1;
    if (q >= static_cast<double>(limit)) return limit;
    return static_cast<std::int64_t>(q);
}

std::int64_t columnsIn(double width, CellSize cell) {
    return cellsIn(width, cell.width, TerminalScreen::maxColumns);
}

std::int64_t rowsIn(double height, CellSize cell) {
    return cellsIn(height, cell.height, TerminalScreen::maxRows);
}

// The margin colour, 0x1E1E1E, for frames the renderer could not draw.
constexpr float marginLevel = 30.0f / 255.0f;

}  // namespace

TerminalView::TerminalView(QRect frame,
                           std::shared_ptr<TerminalRenderer> renderer_,
                           QWidget* parent)
    : QOpenGLWidget(parent),
      renderer(std::move(renderer_)),
      screen(columnsIn(frame.width(), renderer->cellSize()),
             rowsIn(frame.height(), renderer->cellSize())),
      clicks(QGuiApplication::styleHints()->mouseDoubleClickInterval(),
             QGuiApplication::styleHints()->mouseDoubleClickDistance()) {
    setGeometry(frame);
    setFocusPolicy(Qt::StrongFocus);
    // Each key press is encoded on its own: no input method composes characters here.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Motion reports need moves without a button held.
    setMouseTracking(true);
    setCursor(Qt::IBeamCursor);
    renderer->addTerminal(this);
    autoScrollTimer.setInterval(50);
    connect(&autoScrollTimer, &QTimer::timeout, this, &TerminalView::autoScrollStep);
    connect(this, &QOpenGLWidget::frameSwapped, this, [this] { pacer.frameFinished(); });
}

TerminalView::~TerminalView() = default;

TerminalScrollView* TerminalView::scrollView() const {
    auto* scroll = qobject_cast<TerminalScrollView*>(parentWidget());
    return scroll && scroll->terminal == this ? scroll : nullptr;
}

std::int64_t TerminalView::scrolledBackRows() const {
    const TerminalScrollView* scroll = scrollView();
    return scroll ? scroll->scrolledBackRows() : 0;
}

// ---- Output ----

void TerminalView::receiveOutput(std::span<const std::uint8_t> bytes) {
    const std::int64_t history = screen.historyCount();
    const std::int64_t epoch = screen.screenEpoch;
    const auto tracking = screen.mouseTracking;
    const bool changed = screen.feed(bytes);
    if (screen.mouseTracking != tracking) mouseTrackingDidChange();
    if (!changed) return;
    // A new epoch renumbers the absolute rows, so a selection would point at other text.
    if (screen.screenEpoch != epoch) clearSelection();
    if (screen.historyCount() != history)
        if (TerminalScrollView* scroll = scrollView()) scroll->syncDocument(0, true);
    requestRedraw();
}

// ---- Layout ----

void TerminalView::resizeEvent(QResizeEvent* event) {
    QOpenGLWidget::resizeEvent(event);
    updateGridSize(false);
}

void TerminalView::updateGridSize(bool force) {
    const CellSize cell = renderer->cellSize();
    const std::int64_t columns = columnsIn(width(), cell);
    const std::int64_t rows = rowsIn(height(), cell);
    TerminalScrollView* scroll = scrollView();
    if (columns != screen.columns || rows != screen.rowCount()) {
        // A scrolled-back view keeps the row at its top; one at the bottom follows the bottom.
        std::optional<std::int64_t> topRow;
        if (scroll && scroll->scrolledBackRows() > 0)
            topRow = screen.historyCount() - scroll->scrolledBackRows();
        const std::optional<std::int64_t> newTop = screen.resize(columns, rows, topRow);
        clearSelection();
        if (auto session = shell.lock()) session->resize(columns, rows);
        if (scroll) {
            if (newTop)
                scroll->syncDocument(*newTop, false);
            else
                scroll->syncDocument(0, true);
        }
    } else if (force && scroll) {
        // Same grid, new row height: the same number of rows stays scrolled back.
        scroll->syncDocument(0, true);
    }
    requestRedraw();
}

void TerminalView::fontDidChange() {
    scrollRemainder = {};
    updateGridSize(true);
}

Position TerminalView::cellAt(QPointF point) const {
    const CellSize cell = renderer->cellSize();
    auto index = [](double coordinate, double size, std::int64_t count) {
        const double i = std::floor(coordinate / size);
        if (!(i > 0)) return std::int64_t{0};
        return i >= static_cast<double>(count - 1) ? count - 1 : static_cast<std::int64_t>(i);
    };
    return {index(point.y(), cell.height, screen.rowCount()),
            index(point.x(), cell.width, screen.columns)};
}

// ---- Drawing ----

bool TerminalView::isDisplayed() const {
    // A tab that is not the current one is hidden, so isVisible covers the selected-tab rule.
    if (!isVisible()) return false;
    const QWidget* top = window();
    if (top->isMinimized()) return false;
    const QWindow* handle = top->windowHandle();
    return handle && handle->isExposed();
}

void TerminalView::requestRedraw() {
    // Asked for several times per chunk of output (the scroll bar's changes too): once a frame
    // is scheduled, the rest are answered without looking at the window.
    if (pacer.scheduled() || !isDisplayed()) return;
    const QScreen* display = window()->windowHandle()->screen();
    pacer.request(display ? display->refreshRate() : 0);
}

void TerminalView::drawFrame() {
    if (!isDisplayed()) return;
    update();
    if (TerminalScrollView* scroll = scrollView()) scroll->frameWillDraw();
}

void TerminalView::resizeGL(int, int) { requestRedraw(); }

void TerminalView::paintGL() {
    if (!isDisplayed()) return;
    pacer.frameStarted();
    const double scale = devicePixelRatioF();
    const QPalette& colors = palette();
    const SelectionColors selectionColors{colors.color(QPalette::HighlightedText).rgb() & 0xFFFFFF,
                                          colors.color(QPalette::Highlight).rgb() & 0xFFFFFF};
    const QSize pixels = size() * scale;
    if (renderer->draw(screen, scrolledBackRows(), selection, scale, selectionColors, pixels))
        return;
    // A frame the renderer skipped shows the empty terminal rather than whatever the new
    // framebuffer held.
    QOpenGLFunctions* gl = context()->functions();
    gl->glClearColor(marginLevel, marginLevel, marginLevel, 1.0f);
    gl->glClear(GL_COLOR_BUFFER_BIT);
}

bool TerminalView::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::ShortcutOverride:
            if (overridesShortcut(static_cast<QKeyEvent*>(event))) {
                event->accept();
                return true;
            }
            break;
        case QEvent::ScreenChangeInternal: {
            // Another screen may have another scale factor; the renderer rebuilds its atlas for it.
            const bool handled = QOpenGLWidget::event(event);
            requestRedraw();
            return handled;
        }
        default: break;
    }
    return QOpenGLWidget::event(event);
}

void TerminalView::changeEvent(QEvent* event) {
    QOpenGLWidget::changeEvent(event);
    // Only the selection highlight takes its colours from the palette. (Qt itself repaints a
    // widget whose palette changes, so without a selection that one frame cannot be avoided.)
    if (event->type() == QEvent::PaletteChange && selection) requestRedraw();
}

// ---- Mouse-input switch ----

void TerminalView::setMouseInputEnabled(bool enabled) {
    const bool previous = mouseInputEnabled;
    mouseInputEnabled = enabled;
    if (previous == enabled) return;
    if (enabled) {
        clearSelection();
        requestRedraw();
    } else if (lastMousePosition) {
        // The shell must not be left believing a button is still down.
        releaseReportedButtons();
    }
    reportedMouseButtons.clear();
    lastMousePosition.reset();
    clearScrollRemainders();
    setCursor(enabled ? Qt::ArrowCursor : Qt::IBeamCursor);
}

// ---- Menus ----

bool TerminalView::validateUserInterfaceItem(ViewAction action) const {
    switch (action) {
        case ViewAction::copy: return selection.has_value();
        case ViewAction::paste: return !QGuiApplication::clipboard()->text().isEmpty();
        case ViewAction::none:
        case ViewAction::other: return true;
    }
    return true;
}

}  // namespace plumvane
