// Selection with the left button (drag, word, row, Shift-click extension, auto-scroll into the
// history), Copy, Paste, and X11's primary selection. Positions are absolute rows, so a selection
// stays on its text while lines scroll into the history.
#include <QClipboard>
#include <QGuiApplication>
#include <QLineF>
#include <algorithm>
#include <cmath>

#include "render/terminal_renderer.h"
#include "session/shell_session.h"
#include "view/paste.h"
#include "view/terminal_scroll_view.h"
#include "view/terminal_view.h"

namespace plumvane {

namespace {

Selection ordered(Position a, Position b) { return a <= b ? Selection{a, b} : Selection{b, a}; }

// A press that moves less than this within its cell is a click, not a drag.
constexpr double dragThreshold = 2;

}  // namespace

Position TerminalView::absolutePosition(QPointF point) const {
    const Position cell = cellAt(point);
    const std::int64_t top = std::max<std::int64_t>(0, screen.historyCount() - scrolledBackRows());
    return {top + cell.row, cell.column};
}

void TerminalView::selectionMouseDown(QPointF point,
                                      Qt::KeyboardModifiers modifiers,
                                      int clickCount) {
    const Position at = absolutePosition(point);
    if (clickCount == 2) {
        const auto [start, end] = screen.wordRange(at.row, at.column);
        setSelection(Selection{start, end});
        selectionAnchor.reset();
        dragging = false;
    } else if (clickCount >= 3) {
        const std::int64_t last = std::max<std::int64_t>(0, screen.rowWidth(at.row) - 1);
        setSelection(Selection{{at.row, 0}, {at.row, last}});
        selectionAnchor.reset();
        dragging = false;
    } else if ((modifiers & Qt::ShiftModifier) && (selectionAnchor || selection)) {
        // Extends from the first anchor, or from the start of a word or row selection.
        const Position from = selectionAnchor ? *selectionAnchor : selection->first;
        setSelection(ordered(at, from));
        selectionAnchor = from;
        dragging = true;
    } else {
        setSelection(std::nullopt);
        selectionAnchor = at;
        dragOrigin = point;
        dragging = true;
    }
    requestRedraw();
}

void TerminalView::selectionMouseDragged(QPointF point) {
    if (!dragging || !selectionAnchor) return;
    lastDragPoint = point;
    if (TerminalScrollView* scroll = scrollView()) {
        // Above or below the view the history scrolls, further the further out the pointer is,
        // and keeps scrolling on a timer while the pointer stays there.
        const double cell = renderer->cellSize().height;
        std::int64_t rows = 0;
        if (point.y() < 0)
            rows = static_cast<std::int64_t>(std::ceil(-point.y() / cell));
        else if (point.y() >= height())
            rows = -static_cast<std::int64_t>(std::ceil((point.y() - height() + 1) / cell));
        if (rows != 0) {
            scroll->scrollRows(rows);
            if (!autoScrollTimer.isActive()) autoScrollTimer.start();
        } else {
            autoScrollTimer.stop();
        }
    }
    const Position at = absolutePosition(point);
    if (!selection && at == *selectionAnchor && QLineF(point, dragOrigin).length() < dragThreshold)
        return;
    setSelection(ordered(at, *selectionAnchor));
    requestRedraw();
}

void TerminalView::autoScrollStep() {
    if (!dragging || !(QGuiApplication::mouseButtons() & Qt::LeftButton)) {
        autoScrollTimer.stop();
        return;
    }
    selectionMouseDragged(lastDragPoint);
}

void TerminalView::selectionMouseUp() {
    dragging = false;
    autoScrollTimer.stop();
    // A finished selection becomes the primary selection, which a middle click pastes anywhere.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!selection || !clipboard->supportsSelection()) return;
    const std::string text = screen.text(selection->first, selection->second);
    if (!text.empty()) clipboard->setText(QString::fromStdString(text), QClipboard::Selection);
}

void TerminalView::setSelection(std::optional<Selection> range) {
    if (selection == range) return;
    selection = range;
    emit selectionChanged();
}

void TerminalView::clearSelection() {
    setSelection(std::nullopt);
    selectionAnchor.reset();
    dragging = false;
    autoScrollTimer.stop();
}

void TerminalView::copy() {
    if (!selection) return;
    const std::string text = screen.text(selection->first, selection->second);
    // Only blank cells selected: the clipboard keeps what it had.
    if (text.empty()) return;
    QGuiApplication::clipboard()->setText(QString::fromStdString(text), QClipboard::Clipboard);
}

void TerminalView::paste() { pasteFrom(QClipboard::Clipboard); }

void TerminalView::pasteFrom(QClipboard::Mode mode) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (mode == QClipboard::Selection && !clipboard->supportsSelection()) return;
    pasteText(clipboard->text(mode));
}

void TerminalView::pasteText(const QString& text) {
    if (text.isEmpty()) return;
    send(pasteBytes(text.toStdString(), screen.bracketedPaste));
}

}  // namespace plumvane
