// The history scroll bar: document geometry, the offset from the bottom, and keeping the same
// rows in view while the history grows or the row height changes.
#include "view/terminal_scroll_view.h"

#include <QEvent>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <cmath>

#include "render/terminal_renderer.h"
#include "view/paced_scroll_bar.h"
#include "view/terminal_view.h"

namespace plumvane {

namespace {

// The terminal gets the frame minus the scroll bar, which is always shown so that the grid
// does not rewrap when the first line enters the history.
QRect terminalFrame(QRect frame, const QStyle* style) {
    const int bar = style->pixelMetric(QStyle::PM_ScrollBarExtent);
    return QRect(0, 0, std::max(frame.width() - bar, 1), std::max(frame.height(), 1));
}

}  // namespace

TerminalScrollView::TerminalScrollView(QRect frame,
                                       std::shared_ptr<TerminalRenderer> renderer,
                                       QWidget* parent)
    : QAbstractScrollArea(parent),
      terminal(new TerminalView(terminalFrame(frame, style()), renderer)),
      cellHeight(renderer->cellSize().height) {
    setGeometry(frame);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBar(new PacedScrollBar(Qt::Vertical, [this] { terminal->requestRedraw(); }));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setViewport(terminal);
    // The scroll area makes itself the viewport's focus proxy; the keyboard belongs to the
    // terminal, so the proxy goes the other way.
    terminal->setFocusProxy(nullptr);
    setFocusProxy(terminal);
    terminal->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(std::max(1, static_cast<int>(std::lround(cellHeight))));
    syncDocument(0, true);
}

double TerminalScrollView::offset() const {
    const QScrollBar* bar = verticalScrollBar();
    return static_cast<double>(bar->maximum() - bar->value()) * static_cast<double>(pointsPerUnit);
}

std::int64_t TerminalScrollView::scrolledBackRows() const {
    const double rows = std::round(offset() / cellHeight);
    const std::int64_t history = terminal->screen.historyCount();
    if (!(rows > 0)) return 0;
    return rows >= static_cast<double>(history) ? history : static_cast<std::int64_t>(rows);
}

void TerminalScrollView::syncDocument(std::int64_t topRow, bool keepOffset) {
    const double oldOffset = offset();
    const double oldCellHeight = cellHeight;
    const std::int64_t oldHistoryRows = historyRows;

    historyRows = terminal->screen.historyCount();
    const double newCellHeight = terminal->renderer->cellSize().height;
    if (newCellHeight != cellHeight) cellHeight = newCellHeight;

    // A scroll bar counts in int; a very long history is counted in coarser units so that its
    // height never overflows (at 17 points a row, past about 126 million rows).
    const double historyHeight = cellHeight * static_cast<double>(historyRows);
    pointsPerUnit = std::max<std::int64_t>(
        1, static_cast<std::int64_t>(std::ceil(historyHeight / static_cast<double>(INT_MAX))));
    const double unit = static_cast<double>(pointsPerUnit);
    QScrollBar* bar = verticalScrollBar();
    const int maximum = static_cast<int>(std::floor(historyHeight / unit));
    bar->setSingleStep(std::max(1, static_cast<int>(std::lround(cellHeight / unit))));
    bar->setPageStep(std::max(1, static_cast<int>(viewport()->height() / unit)));

    double targetOffset = 0;
    const double rowsBack = oldOffset / oldCellHeight;
    if (keepOffset) {
        // At the bottom the view stays at the bottom; scrolled back, the same rows stay in view
        // as new ones enter the history, and the same number of rows stays scrolled back when
        // the row height changes.
        if (rowsBack > 0)
            targetOffset =
                (rowsBack + static_cast<double>(historyRows - oldHistoryRows)) * cellHeight;
    } else {
        targetOffset = static_cast<double>(historyRows - topRow) * cellHeight;
    }
    {
        // Keep the value pinned to the current offset while the range moves under it, so the
        // only scroll that happens is the one to the target below. That scroll is not
        // signalled either: its one effect, a frame, is asked for below. (This runs for nearly
        // every chunk of a flood, where the signal's round of slots showed in the profile.)
        const QSignalBlocker blocker(bar);
        if (bar->maximum() != maximum) bar->setRange(0, maximum);
        scrollToOffset(std::clamp(targetOffset, 0.0, historyHeight));
    }
    reflectScrolledClipView();
}

void TerminalScrollView::scrollToOffset(double target) {
    QScrollBar* bar = verticalScrollBar();
    const double unit = static_cast<double>(pointsPerUnit);
    const int units = static_cast<int>(
        std::clamp(std::round(target / unit), 0.0, static_cast<double>(bar->maximum())));
    const int value = bar->maximum() - units;
    if (value != bar->value()) bar->setValue(value);
}

void TerminalScrollView::scrollRows(std::int64_t rows) {
    const double historyHeight = cellHeight * static_cast<double>(historyRows);
    scrollToOffset(
        std::clamp(offset() + static_cast<double>(rows) * cellHeight, 0.0, historyHeight));
}

void TerminalScrollView::scrollWheel(QWheelEvent* event) { QAbstractScrollArea::wheelEvent(event); }

void TerminalScrollView::reflectScrolledClipView() { terminal->requestRedraw(); }

void TerminalScrollView::frameWillDraw() {
    static_cast<PacedScrollBar*>(verticalScrollBar())->frameWillDraw();
}

void TerminalScrollView::scrollContentsBy(int, int) { reflectScrolledClipView(); }

bool TerminalScrollView::event(QEvent* event) {
    const bool handled = QAbstractScrollArea::event(event);
    if (event->type() == QEvent::Resize) syncDocument(0, true);
    return handled;
}

// Every viewport event goes to the terminal view itself. The scroll area's default would take
// the viewport's paint, resize, mouse and wheel events for its own handlers, and an OpenGL widget
// that never sees its own resize and paint events draws nothing.
bool TerminalScrollView::viewportEvent(QEvent*) { return false; }

}  // namespace plumvane
