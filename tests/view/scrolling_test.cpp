// History scrolling and layout: the document follows the history, output never moves a
// scrolled-back view, the alternate screen shrinks the document, resizes and font changes keep
// the rows in view, and drawing happens only on request and only while displayed.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>

#include "render/terminal_renderer.h"
#include "tests/view/view_harness.h"

namespace plumvane::testing {
namespace {

class ScrollingTest : public ::testing::Test {
protected:
    void SetUp() override { window = std::make_unique<TestWindow>(); }
    void TearDown() override { window.reset(); }
    TerminalView& view() { return window->view(); }
    TerminalScrollView& scroll() { return window->scroll(); }
    double rowHeight() { return view().renderer->cellSize().height; }
    // Lines "row 0", "row 1", ... so that every row's text says where it came from.
    void lines(int from, int to) {
        for (int i = from; i < to; ++i) window->feed("\r\nrow " + std::to_string(i));
    }
    std::unique_ptr<TestWindow> window;
};

TEST_F(ScrollingTest, DocumentIsAsTallAsTheHistory) {
    lines(0, 200);
    const std::int64_t history = view().screen.historyCount();
    ASSERT_GT(history, 150);
    const QScrollBar* bar = scroll().verticalScrollBar();
    EXPECT_EQ(scroll().historyRows, history);
    EXPECT_EQ(scroll().cellHeight, rowHeight());
    EXPECT_EQ(bar->maximum(), static_cast<int>(history * rowHeight()));
    EXPECT_EQ(bar->pageStep(), scroll().viewport()->height());
    EXPECT_EQ(bar->singleStep(), static_cast<int>(rowHeight()));
    EXPECT_EQ(scroll().offset(), 0);
    // No overscroll either way.
    scroll().scrollRows(1 << 30);
    EXPECT_EQ(view().scrolledBackRows(), history);
    EXPECT_EQ(scroll().offset(), history * rowHeight());
    EXPECT_EQ(rowText(view(), 0), "");  // the oldest row: the blank first line
    EXPECT_EQ(rowText(view(), 1), "row 0");
    scroll().scrollRows(-(1 << 30));
    EXPECT_EQ(view().scrolledBackRows(), 0);
}

TEST_F(ScrollingTest, OffsetsRoundToWholeRows) {
    lines(0, 100);
    QScrollBar* bar = scroll().verticalScrollBar();
    const double h = rowHeight();
    bar->setValue(bar->maximum() - static_cast<int>(std::floor(10.4 * h)));
    EXPECT_EQ(view().scrolledBackRows(), 10);
    bar->setValue(bar->maximum() - static_cast<int>(std::ceil(10.5 * h)));
    EXPECT_EQ(view().scrolledBackRows(), 11);
}

TEST_F(ScrollingTest, OutputKeepsTheRowsInView) {
    lines(0, 60);
    // At the bottom, new history rows are shown.
    lines(60, 63);
    EXPECT_EQ(scroll().offset(), 0);
    const std::int64_t last = view().screen.rowCount() - 1;
    EXPECT_EQ(rowText(view(), last), "row 62");
    // Scrolled back 10 rows, 3 more archived rows make it 13, with the same text in view.
    scroll().scrollRows(10);
    const std::string top = rowText(view(), 0);
    lines(63, 66);
    EXPECT_EQ(view().scrolledBackRows(), 13);
    EXPECT_EQ(scroll().offset(), 13 * rowHeight());
    EXPECT_EQ(rowText(view(), 0), top);
    // Neither typing nor pasting scrolls to the bottom.
    QTest::keyClick(&view(), Qt::Key_A);
    view().paste();
    EXPECT_EQ(view().scrolledBackRows(), 13);
}

TEST_F(ScrollingTest, AlternateScreenShrinksTheDocument) {
    lines(0, 60);
    scroll().scrollRows(5);
    window->feed("\x1b[?1049h");
    EXPECT_EQ(scroll().historyRows, 0);
    EXPECT_EQ(scroll().verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(view().scrolledBackRows(), 0);
    scroll().scrollRows(3);
    EXPECT_EQ(scroll().offset(), 0);
    window->feed("\x1b[?1049l");
    EXPECT_EQ(scroll().historyRows, view().screen.historyCount());
    EXPECT_GT(scroll().verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(view().scrolledBackRows(), 0);
}

TEST_F(ScrollingTest, WheelScrollsTheHistory) {
    lines(0, 60);
    Mouse mouse(view());
    mouse.wheel(cellCentre(view(), 0, 0), {0, 120});
    const std::int64_t back = view().scrolledBackRows();
    EXPECT_GT(back, 0);
    mouse.wheel(cellCentre(view(), 0, 0), {0, -120});
    EXPECT_EQ(view().scrolledBackRows(), 0);
    // Alt+wheel, which Qt on X11 delivers as horizontal, scrolls the history all the same.
    mouse.wheel(cellCentre(view(), 0, 0), {120, 0}, {}, Qt::NoScrollPhase, Qt::AltModifier);
    EXPECT_EQ(view().scrolledBackRows(), back);
    EXPECT_EQ(window->takeReceived(), "");
}

TEST_F(ScrollingTest, ResizeKeepsTheTopRowAndTellsThePty) {
    lines(0, 80);
    scroll().scrollRows(20);
    const std::string top = rowText(view(), 0);
    const QSize size = scroll().size();
    const std::int64_t rows = view().screen.rowCount();
    window->resize(size + QSize(0, 3 * static_cast<int>(rowHeight())));
    EXPECT_EQ(view().screen.rowCount(), rows + 3);
    EXPECT_EQ(rowText(view(), 0), top);
    // Narrower: the short rows do not wrap, so the same row stays at the top.
    window->resize(size - QSize(5 * static_cast<int>(view().renderer->cellSize().width), 0));
    EXPECT_EQ(rowText(view(), 0), top);
    EXPECT_GT(view().scrolledBackRows(), 0);
    // At the bottom, a resize follows the bottom.
    scroll().scrollRows(-(1 << 30));
    window->resize(size);
    EXPECT_EQ(view().scrolledBackRows(), 0);
    EXPECT_EQ(rowText(view(), view().screen.rowCount() - 1), "row 79");
}

// Picks a length of at least 100 points (more than a scroll area's smallest size) for which
// both cell lengths give the same count.
int sameCountFor(double a, double b) {
    const double small = std::min(a, b), large = std::max(a, b);
    for (int n = 1; n < 1000; ++n)
        if (n * large + 1 >= 100 && n * large + 1 < (n + 1) * small)
            return static_cast<int>(n * large + 1);
    return 0;
}

TEST_F(ScrollingTest, FontChangeKeepsTheRowsScrolledBack) {
    TerminalRenderer& renderer = *view().renderer;
    const CellSize small = renderer.cellSize();
    renderer.adjustFontSize(+1);
    const CellSize large = renderer.cellSize();
    renderer.resetFontSize();
    ASSERT_NE(small.height, large.height);
    const int width = sameCountFor(small.width, large.width);
    const int height = sameCountFor(small.height, large.height);
    ASSERT_GT(width * height, 0);
    const int bar = scroll().style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    window->resize(QSize(width + bar, height));
    ASSERT_EQ(view().size(), QSize(width, height));

    lines(0, 60);
    scroll().scrollRows(10);
    const std::int64_t columns = view().screen.columns, rows = view().screen.rowCount();
    renderer.adjustFontSize(+1);
    // The grid kept its size, the document took the new row height, 10 rows stay back.
    EXPECT_EQ(view().screen.columns, columns);
    EXPECT_EQ(view().screen.rowCount(), rows);
    EXPECT_EQ(scroll().cellHeight, large.height);
    EXPECT_EQ(view().scrolledBackRows(), 10);
    EXPECT_EQ(scroll().offset(), 10 * large.height);
    EXPECT_EQ(scroll().verticalScrollBar()->singleStep(), static_cast<int>(large.height));
}

TEST_F(ScrollingTest, FontChangeThatResizesKeepsTheTopRow) {
    lines(0, 80);
    scroll().scrollRows(20);
    const std::string top = rowText(view(), 0);
    const std::int64_t rows = view().screen.rowCount();
    view().renderer->adjustFontSize(+4);
    EXPECT_LT(view().screen.rowCount(), rows);
    EXPECT_EQ(rowText(view(), 0), top);
}

TEST(Layout, TinyFramesGiveOneCell) {
    ensureApplication();
    TerminalView view(QRect(0, 0, 3, 2), sharedRenderer());
    EXPECT_EQ(view.screen.columns, 1);
    EXPECT_EQ(view.screen.rowCount(), 1);
    // On its own, without a scroll view, a view still lays out and takes output.
    view.resize(400, 200);
    view.updateGridSize(false);
    EXPECT_GT(view.screen.columns, 1);
    const std::string text = "standalone";
    view.receiveOutput(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    EXPECT_EQ(rowText(view, 0), text);
    EXPECT_FALSE(view.isDisplayed());  // never shown
}

TEST(Layout, SameGridSizeResizesNothing) {
    TestWindow window;
    const std::int64_t columns = window.screen().columns;
    const std::int64_t epoch = window.screen().screenEpoch;
    window.resize(window.scroll().size() + QSize(1, 1));
    EXPECT_EQ(window.screen().columns, columns);
    EXPECT_EQ(window.screen().screenEpoch, epoch);
}

// Drawing happens only on request and never for a view that is not displayed.
TEST(Drawing, OnlyOnRequestAndOnlyWhileDisplayed) {
    ensureApplication();
    QWidget top;
    auto* layout = new QVBoxLayout(&top);
    auto* tabs = new QTabWidget;
    layout->addWidget(tabs);
    auto* scroll = new TerminalScrollView(QRect(0, 0, 200, 100), sharedRenderer());
    tabs->addTab(scroll, "one");
    tabs->addTab(new QWidget, "two");
    top.resize(240, 160);
    TerminalView& view = *scroll->terminal;
    QSignalSpy frames(&view, &QOpenGLWidget::frameSwapped);
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
    ASSERT_TRUE(runUntil([&] { return frames.count() > 0; }));
    EXPECT_TRUE(view.isDisplayed());
    // Showing, exposing and laying out may take a few frames; then it is quiet.
    for (int quiet = 0; quiet < 20; ++quiet) {
        frames.clear();
        runFor(std::chrono::milliseconds(150));
        if (frames.count() == 0) break;
    }

    // Nothing drawn without a reason: no timer.
    frames.clear();
    runFor(std::chrono::milliseconds(300));
    EXPECT_EQ(frames.count(), 0);
    // Output that changes nothing visible draws nothing.
    const std::string invisible = "\x1b]0;a title\x07";
    view.receiveOutput(
        std::span(reinterpret_cast<const std::uint8_t*>(invisible.data()), invisible.size()));
    runFor(std::chrono::milliseconds(100));
    EXPECT_EQ(frames.count(), 0);
    // Several requests before the next frame give one frame.
    const std::string text = "x";
    for (int i = 0; i < 5; ++i)
        view.receiveOutput(
            std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    ASSERT_TRUE(runUntil([&] { return frames.count() > 0; }));
    runFor(std::chrono::milliseconds(100));
    EXPECT_EQ(frames.count(), 1);

    // A palette change redraws the selection highlight.
    view.selection = Selection{{0, 0}, {0, 1}};
    frames.clear();
    QPalette palette = view.palette();
    palette.setColor(QPalette::Highlight, Qt::blue);
    view.setPalette(palette);
    EXPECT_TRUE(runUntil([&] { return frames.count() > 0; }));
    view.selection.reset();

    // In a background tab, output updates the screen but draws nothing.
    tabs->setCurrentIndex(1);
    EXPECT_FALSE(view.isDisplayed());
    frames.clear();
    view.receiveOutput(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    view.requestRedraw();
    runFor(std::chrono::milliseconds(200));
    EXPECT_EQ(frames.count(), 0);
    EXPECT_EQ(rowText(view, 0), "xxxxxx");
    // Shown again, it is drawn.
    tabs->setCurrentIndex(0);
    EXPECT_TRUE(view.isDisplayed());
    EXPECT_TRUE(runUntil([&] { return frames.count() > 0; }));
    // Minimised, it is not displayed.
    top.showMinimized();
    EXPECT_TRUE(runUntil([&] { return !view.isDisplayed(); }));
}

}  // namespace
}  // namespace plumvane::testing
