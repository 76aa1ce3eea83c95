// TerminalScrollView: the scroll bar and wheel scrolling through a terminal's history. The
// terminal view is the scroll area's viewport, so it always covers exactly the visible part of a
// notional document as tall as the history plus the visible area; the scroll bar's position is
// that document's offset, and the terminal view draws the rows at the offset itself.
//
//   document (history rows x cellHeight + visible height)
//   +---------------------+  <- value 0: the oldest history row at the top
//   |       history       |
//   |  +---------------+  |
//   |  | terminal view |  |  <- offset from the bottom = maximum - value
//   |  +---------------+  |
//   +---------------------+  <- value = maximum: the live grid
#pragma once

#include <QAbstractScrollArea>
#include <QRect>
#include <cstdint>
#include <memory>

namespace plumvane {

class TerminalRenderer;
class TerminalView;

class TerminalScrollView : public QAbstractScrollArea {
    Q_OBJECT
public:
    TerminalScrollView(QRect frame,
                       std::shared_ptr<TerminalRenderer> renderer,
                       QWidget* parent = nullptr);

    // ---- Fields, in the documented order ----
    TerminalView* const terminal;  // the viewport, owned as a child
    double cellHeight = 1;         // row height last applied to the document
    std::int64_t historyRows = 0;  // history rows last applied to the document

    // Rows scrolled back from the bottom, 0...historyCount, rounded to the nearest row.
    std::int64_t scrolledBackRows() const;
    // The distance from the bottom of the document to the bottom of the visible area, in points.
    double offset() const;
    // Brings the document size, the line step and the position up to date with the screen.
    // keepOffset: keep the rows in view while the history grows, and the number of rows
    // scrolled back across a change of row height; otherwise show `topRow` (absolute) at the top.
    void syncDocument(std::int64_t topRow, bool keepOffset);
    // The terminal's wheel events that it does not report to the shell scroll the history.
    void scrollWheel(QWheelEvent* event);
    // Scrolls by whole rows (positive: back into the history), within the document.
    void scrollRows(std::int64_t rows);
    // The terminal is about to draw a frame; the scroll bar is repainted with it.
    void frameWillDraw();

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void scrollToOffset(double offset);
    void reflectScrolledClipView();
    // Points per scroll-bar unit: 1 while the document fits the scroll bar's int range, more
    // for a history so long that its height in points would not.
    std::int64_t pointsPerUnit = 1;
};

}  // namespace plumvane
