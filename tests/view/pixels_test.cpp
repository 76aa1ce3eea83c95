// What the user sees: a shell's coloured output drawn by the view, read back from the X server
// (the real on-screen pixels, not only the widget's framebuffer), with the selection highlight
// in the palette's colours.
#include <gtest/gtest.h>

#include <QImage>
#include <QScreen>
#include <QSignalSpy>
#include <QWindow>

#include "render/terminal_renderer.h"
#include "tests/view/view_harness.h"

namespace plumvane::testing {
namespace {

std::uint32_t rgb(const QImage& image, QPoint p) { return image.pixel(p) & 0xFFFFFF; }

// The image of the view as the X server shows it.
QImage onScreen(TerminalView& view) {
    QWidget* top = view.window();
    const QPoint origin = view.mapTo(top, QPoint(0, 0));
    return top->screen()
        ->grabWindow(top->winId(), origin.x(), origin.y(), view.width(), view.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Waits until the view has drawn everything requested so far.
void settle(TerminalView& view) {
    QSignalSpy frames(&view, &QOpenGLWidget::frameSwapped);
    view.update();
    runUntil([&] { return frames.count() > 0; });
    for (int quiet = 0; quiet < 20; ++quiet) {
        frames.clear();
        runFor(std::chrono::milliseconds(100));
        if (frames.count() == 0) break;
    }
}

// Whether some pixel of the cell has exactly `colour` (a glyph's fully inked pixels).
bool cellHas(
    const QImage& image, const TerminalView& view, int row, int column, std::uint32_t colour) {
    const CellSize cell = view.renderer->cellSize();
    for (int y = static_cast<int>(row * cell.height); y < (row + 1) * cell.height; ++y)
        for (int x = static_cast<int>(column * cell.width); x < (column + 1) * cell.width; ++x)
            if (rgb(image, {x, y}) == colour) return true;
    return false;
}

TEST(Pixels, ShellOutputInColour) {
    TestWindow::Options options;
    options.size = QSize(240, 100);
    options.show = "\x1b[31mRED\x1b[0m \x1b[42m  \x1b[0m\r\n\x1b[1;34mBOLD\x1b[0m ";
    TestWindow window(options);
    TerminalView& view = window.view();
    ASSERT_TRUE(runUntil([&] { return rowText(view, 1) == "BOLD"; }));
    settle(view);
    const QImage image = onScreen(view);
    const QPointF green = cellCentre(view, 0, 4);
    const QPointF cursor = cellCentre(view, 1, 5);
    const QPointF blank = cellCentre(view, 0, 10);

    EXPECT_TRUE(cellHas(image, view, 0, 0, 0xD14538));   // "R" in palette red
    EXPECT_TRUE(cellHas(image, view, 1, 0, 0x89AAFF));   // bold blue drawn bright
    EXPECT_EQ(rgb(image, green.toPoint()), 0x42C632u);   // green background
    EXPECT_EQ(rgb(image, cursor.toPoint()), 0xC0C0C0u);  // the cursor block
    EXPECT_EQ(rgb(image, blank.toPoint()), 0x1E1E1Eu);   // default background
    EXPECT_EQ(rgb(image, {view.width() - 1, view.height() - 1}), 0x1E1E1Eu);  // margin
    // The widget's own framebuffer holds the same pixels.
    const QImage framebuffer = view.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(rgb(framebuffer, green.toPoint()), 0x42C632u);
    EXPECT_EQ(rgb(framebuffer, blank.toPoint()), 0x1E1E1Eu);

    // A selected cell takes the palette's highlight colour.
    Mouse mouse(view);
    mouse.press(cellCentre(view, 0, 8));
    mouse.move(cellCentre(view, 0, 11));
    mouse.release(cellCentre(view, 0, 11));
    ASSERT_TRUE(view.selection);
    settle(view);
    const std::uint32_t highlight = view.palette().color(QPalette::Highlight).rgb() & 0xFFFFFF;
    EXPECT_EQ(rgb(onScreen(view), blank.toPoint()), highlight);
}

}  // namespace
}  // namespace plumvane::testing
