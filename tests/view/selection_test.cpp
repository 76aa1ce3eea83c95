// Selection with the left button, Copy, Paste and the primary selection, through real mouse
// events and the real clipboard, with the bytes the shell received.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include "render/terminal_renderer.h"
#include "tests/view/view_harness.h"

namespace plumvane::testing {
namespace {

class SelectionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { window = new TestWindow(); }
    static void TearDownTestSuite() {
        delete window;
        window = nullptr;
    }
    void SetUp() override {
        window->feed(
            "\x1b"
            "c\x1b[3J");
        view().setMouseInputEnabled(false);
        // Row 0: two words; row 1: a short line; row 2: empty; row 3: blanks only.
        window->feed("hello world\r\nab cd\r\n\r\n    \r\n");
        window->takeReceived();
        clipboard()->clear(QClipboard::Clipboard);
        clipboard()->clear(QClipboard::Selection);
    }
    static QClipboard* clipboard() { return QApplication::clipboard(); }
    TerminalView& view() { return window->view(); }
    QPointF cell(double row, double column) { return cellCentre(view(), row, column); }
    std::string copied() {
        clipboard()->clear();
        view().copy();
        return clipboard()->text().toStdString();
    }
    Position at(std::int64_t row, std::int64_t column) {
        return {view().screen.historyCount() + row, column};
    }
    static TestWindow* window;
};
TestWindow* SelectionTest::window = nullptr;

TEST_F(SelectionTest, ClickSelectsNothingDragSelectsInclusively) {
    Mouse mouse(view());
    mouse.click(cell(0, 1));
    EXPECT_FALSE(view().selection);
    // Within the cell but 2 points away: the cell itself.
    mouse.pause();
    mouse.press(cell(0, 1));
    mouse.move(cell(0, 1) + QPointF(0, 2));
    mouse.release(cell(0, 1) + QPointF(0, 2));
    EXPECT_EQ(view().selection, (Selection{at(0, 1), at(0, 1)}));
    // Less than 2 points: still a click.
    mouse.pause();
    mouse.press(cell(0, 1));
    mouse.move(cell(0, 1) + QPointF(1, 1));
    mouse.release(cell(0, 1) + QPointF(1, 1));
    EXPECT_FALSE(view().selection);
    // Backwards across rows, anchor cell included.
    mouse.pause();
    mouse.press(cell(1, 1));
    mouse.move(cell(0, 6));
    mouse.release(cell(0, 6));
    EXPECT_EQ(view().selection, (Selection{at(0, 6), at(1, 1)}));
    EXPECT_EQ(copied(), "world\nab");
}

TEST_F(SelectionTest, DoubleClickWordTripleClickRow) {
    Mouse mouse(view());
    mouse.click(cell(0, 7));
    mouse.click(cell(0, 7));
    EXPECT_EQ(view().selection, (Selection{at(0, 6), at(0, 10)}));
    // Dragging after a double click changes nothing.
    mouse.press(cell(0, 7));
    mouse.move(cell(1, 3));
    mouse.release(cell(1, 3));
    EXPECT_EQ(view().selection, (Selection{at(0, 0), at(0, view().screen.columns - 1)}));
    EXPECT_EQ(copied(), "hello world");
    mouse.pause();
    // A double click on blanks selects the run of blanks up to the end of the row.
    mouse.click(cell(1, 10));
    mouse.click(cell(1, 10));
    EXPECT_EQ(view().selection, (Selection{at(1, 5), at(1, view().screen.columns - 1)}));
}

TEST_F(SelectionTest, QtDoubleClickEventsSelectAWord) {
    // Through the window, so that Qt itself turns the second press into a double click: press,
    // release, double-click, release.
    QWindow* handle = view().window()->windowHandle();
    const QPoint point = handle->mapFromGlobal(view().mapToGlobal(cell(0, 2).toPoint()));
    QTest::mouseDClick(handle, Qt::LeftButton, {}, point);
    EXPECT_EQ(view().selection, (Selection{at(0, 0), at(0, 4)}));
}

TEST_F(SelectionTest, ShiftClickExtends) {
    Mouse mouse(view());
    mouse.press(cell(0, 2));
    mouse.move(cell(0, 4));
    mouse.release(cell(0, 4));
    mouse.pause();
    // Extends and shrinks from the first anchor, on either side of it.
    mouse.click(cell(1, 3), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(view().selection, (Selection{at(0, 2), at(1, 3)}));
    mouse.pause();
    mouse.click(cell(0, 0), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(view().selection, (Selection{at(0, 0), at(0, 2)}));
    // After a double click: from the word's start.
    mouse.pause();
    mouse.click(cell(0, 8));
    mouse.click(cell(0, 8));
    mouse.pause();
    mouse.click(cell(1, 1), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(view().selection, (Selection{at(0, 6), at(1, 1)}));
    // With nothing selected it starts afresh, as a plain click.
    mouse.pause();
    mouse.click(cell(1, 1));
    ASSERT_FALSE(view().selection);
    view().selectionAnchor.reset();
    mouse.pause();
    mouse.click(cell(1, 4), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_FALSE(view().selection);
    EXPECT_EQ(view().selectionAnchor, at(1, 4));
}

TEST_F(SelectionTest, SelectionStaysOnItsTextAsOutputScrolls) {
    Mouse mouse(view());
    mouse.click(cell(0, 1));
    mouse.click(cell(0, 1));
    const Selection selected = *view().selection;
    const std::int64_t rows = view().screen.rowCount();
    for (int i = 0; i < rows + 5; ++i) window->feed("more output\r\n");
    ASSERT_GT(view().screen.historyCount(), 0);
    EXPECT_EQ(view().selection, selected);
    EXPECT_EQ(copied(), "hello");
    // The view stayed at the bottom.
    EXPECT_EQ(view().scrolledBackRows(), 0);
}

TEST_F(SelectionTest, DraggingAboveTheTopScrollsIntoTheHistory) {
    const std::int64_t rows = view().screen.rowCount();
    for (int i = 0; i < rows * 2; ++i) window->feed("row " + std::to_string(i) + "\r\n");
    Mouse mouse(view());
    mouse.press(cell(2, 0));
    const Position anchor = at(2, 0);
    mouse.move(QPointF(5, -3 * view().renderer->cellSize().height));
    EXPECT_GT(view().scrolledBackRows(), 0);
    mouse.move(QPointF(5, -3 * view().renderer->cellSize().height));
    const std::int64_t back = view().scrolledBackRows();
    EXPECT_GE(back, 2);
    ASSERT_TRUE(view().selection);
    EXPECT_EQ(view().selection->second, anchor);
    EXPECT_EQ(view().selection->first.row, view().screen.historyCount() - back);
    mouse.release(QPointF(5, -3 * view().renderer->cellSize().height));
    // Scrolling back down leaves the selection on its rows.
    window->scroll().scrollRows(-back);
    EXPECT_EQ(view().selection->second, anchor);
}

TEST_F(SelectionTest, CopyDropsTrailingBlanksAndNeverCopiesOnlyBlanks) {
    Mouse mouse(view());
    for (int i = 0; i < 3; ++i) mouse.click(cell(1, 1));  // triple click: the whole row
    EXPECT_EQ(view().selection, (Selection{at(1, 0), at(1, view().screen.columns - 1)}));
    EXPECT_EQ(copied(), "ab cd");
    // Blanks only: the clipboard keeps what it had.
    mouse.pause();
    for (int i = 0; i < 3; ++i) mouse.click(cell(3, 1));
    ASSERT_TRUE(view().selection);
    clipboard()->setText("kept");
    view().copy();
    EXPECT_EQ(clipboard()->text(), "kept");
    // An empty row between two rows gives an empty line.
    mouse.pause();
    mouse.press(cell(1, 0));
    mouse.move(cell(3, 0));
    mouse.release(cell(3, 0));
    EXPECT_EQ(copied(), "ab cd\n\n");
}

TEST_F(SelectionTest, PasteConvertsLineEndsAndBrackets) {
    clipboard()->setText("a\r\nb\nc");
    view().paste();
    EXPECT_EQ(window->takeReceived(), "a\rb\rc");
    window->feed("\x1b[?2004h");
    view().paste();
    EXPECT_EQ(window->takeReceived(), "\x1b[200~a\rb\rc\x1b[201~");
    clipboard()->setText("safe\x1b[201~; rm -rf ~\n");
    view().paste();
    EXPECT_EQ(window->takeReceived(), "\x1b[200~safe; rm -rf ~\r\x1b[201~");
    window->feed("\x1b[?2004l");
    view().paste();
    EXPECT_EQ(window->takeReceived(), "safe\x1b[201~; rm -rf ~\r");
    // Pasting leaves a selection alone.
    Mouse mouse(view());
    mouse.click(cell(0, 1));
    mouse.click(cell(0, 1));
    view().paste();
    window->takeReceived();
    EXPECT_TRUE(view().selection);
    clipboard()->clear();
    view().paste();
    EXPECT_EQ(window->takeReceived(), "");
}

TEST_F(SelectionTest, PrimarySelectionAndMiddleClick) {
    ASSERT_TRUE(clipboard()->supportsSelection());
    Mouse mouse(view());
    mouse.press(cell(0, 0));
    mouse.move(cell(0, 4));
    // Only a finished selection becomes the primary selection.
    EXPECT_EQ(clipboard()->text(QClipboard::Selection), "");
    mouse.release(cell(0, 4));
    EXPECT_EQ(clipboard()->text(QClipboard::Selection), "hello");
    EXPECT_EQ(clipboard()->text(QClipboard::Clipboard), "");
    // The middle button pastes it through the same conversion and bracketing.
    clipboard()->setText("one\ntwo", QClipboard::Selection);
    window->feed("\x1b[?2004h");
    mouse.click(cell(2, 2), Qt::MiddleButton);
    EXPECT_EQ(window->takeReceived(), "\x1b[200~one\rtwo\x1b[201~");
    // With mouse input on, the middle button belongs to the program instead.
    view().setMouseInputEnabled(true);
    mouse.click(cell(2, 2), Qt::MiddleButton);
    EXPECT_EQ(window->takeReceived(), "");
}

TEST_F(SelectionTest, MenuValidationFollowsSelectionAndClipboard) {
    QSignalSpy changes(&view(), &TerminalView::selectionChanged);
    EXPECT_FALSE(view().validateUserInterfaceItem(ViewAction::copy));
    EXPECT_FALSE(view().validateUserInterfaceItem(ViewAction::paste));
    EXPECT_TRUE(view().validateUserInterfaceItem(ViewAction::none));
    EXPECT_TRUE(view().validateUserInterfaceItem(ViewAction::other));
    Mouse mouse(view());
    mouse.click(cell(0, 1));
    mouse.click(cell(0, 1));
    EXPECT_TRUE(view().validateUserInterfaceItem(ViewAction::copy));
    EXPECT_EQ(changes.count(), 1);
    clipboard()->setText("x");
    EXPECT_TRUE(view().validateUserInterfaceItem(ViewAction::paste));
}

TEST_F(SelectionTest, WhatDropsTheSelection) {
    struct Case {
        const char* name;
        std::function<void()> act;
        bool dropped;
    } cases[] = {
        {"ordinary output", [] { window->feed("x"); }, false},
        {"typing", [this] { QTest::keyClick(&view(), Qt::Key_A); }, false},
        {"same-size layout", [this] { view().updateGridSize(false); }, false},
        {"full reset",
         [] {
             window->feed(
                 "\x1b"
                 "c");
         },
         true},
        {"erasing the scrollback",
         [this] {
             for (std::int64_t i = 0; i <= view().screen.rowCount(); ++i) window->feed("\r\n");
             window->feed("\x1b[3J");
         },
         true},
        {"alternate screen", [] { window->feed("\x1b[?1049h"); }, true},
        {"enabling mouse input", [this] { view().setMouseInputEnabled(true); }, true},
        {"a resize of rows only",
         [] {
             const QSize size = window->scroll().size();
             const double cell = window->view().renderer->cellSize().height;
             window->resize(size + QSize(0, static_cast<int>(cell) + 1));
             window->resize(size);
         },
         true},
    };
    for (const Case& c : cases) {
        SetUp();
        Mouse mouse(view());
        mouse.click(cell(0, 1));
        mouse.click(cell(0, 1));
        ASSERT_TRUE(view().selection) << c.name;
        c.act();
        EXPECT_EQ(!view().selection, c.dropped) << c.name;
        window->feed("\x1b[?1049l");
        window->takeReceived();
    }
}

TEST_F(SelectionTest, CursorShapeFollowsMouseInput) {
    EXPECT_EQ(view().cursor().shape(), Qt::IBeamCursor);
    view().setMouseInputEnabled(true);
    EXPECT_EQ(view().cursor().shape(), Qt::ArrowCursor);
    view().setMouseInputEnabled(false);
    EXPECT_EQ(view().cursor().shape(), Qt::IBeamCursor);
}

}  // namespace
}  // namespace plumvane::testing

namespace plumvane::testing {
namespace {

// Run a helper program while this process keeps answering the X server (it owns the selection
// that the helper asks for).
QString runAlongside(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    runUntil([&] { return process.state() == QProcess::NotRunning; });
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Clicks from the X server: Qt's own double click, and a triple click that only the view's own
// counting recognises; the finished selection is the X primary selection for other programs.
TEST(RealMouse, ClicksFromTheXServer) {
    TestWindow window;
    window.feed("one two three\r\nsecond row");
    TerminalView& view = window.view();
    const QPoint at = view.mapToGlobal(cellCentre(view, 0, 5).toPoint());
    const QString x = QString::number(at.x()), y = QString::number(at.y());
    runAlongside("xdotool",
                 {"mousemove", "--sync", x, y, "click", "--repeat", "2", "--delay", "80", "1"});
    ASSERT_TRUE(runUntil([&] { return view.selection && !view.dragging; }));
    EXPECT_EQ(view.selection, (Selection{{0, 4}, {0, 6}}));
    EXPECT_EQ(runAlongside("xclip", {"-o", "-selection", "primary"}), "two");

    runAlongside("xdotool", {"sleep", "1", "click", "--repeat", "3", "--delay", "80", "1"});
    ASSERT_TRUE(runUntil([&] { return view.selection && view.selection->first.column == 0; }));
    EXPECT_EQ(view.selection, (Selection{{0, 0}, {0, view.screen.columns - 1}}));
    EXPECT_EQ(runAlongside("xclip", {"-o", "-selection", "primary"}), "one two three");
}

}  // namespace
}  // namespace plumvane::testing
