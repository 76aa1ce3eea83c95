// Mouse reporting through real mouse and wheel events, with the bytes the shell received: the
// mode table, both encodings, modifiers, held buttons, one report per cell, wheel and trackpad
// quantisation, the scrolled-back view and switching mouse input off.
#include <gtest/gtest.h>

#include <functional>

#include "render/terminal_renderer.h"
#include "tests/view/view_harness.h"

namespace plumvane::testing {
namespace {

// The X10 byte form: ESC [ M, then code, column and row each offset by 32 (1-based).
std::string x10(int code, int column, int row) {
    return std::string("\x1b[M") + static_cast<char>(32 + code) + static_cast<char>(32 + column) +
           static_cast<char>(32 + row);
}

std::string sgr(int code, int column, int row, char final = 'M') {
    return "\x1b[<" + std::to_string(code) + ";" + std::to_string(column) + ";" +
           std::to_string(row) + final;
}

class MouseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        TestWindow::Options options;
        options.mouseInput = true;
        window = new TestWindow(options);
    }
    static void TearDownTestSuite() {
        delete window;
        window = nullptr;
    }
    void SetUp() override {
        // Every test starts from a reset terminal at the bottom, with no held buttons.
        view().setMouseInputEnabled(false);
        window->feed(
            "\x1b"
            "c\x1b[3J");
        view().setMouseInputEnabled(true);
        window->takeReceived();
    }
    TerminalView& view() { return window->view(); }
    QPointF cell(int row, int column) { return cellCentre(view(), row, column); }
    static TestWindow* window;
};
TestWindow* MouseTest::window = nullptr;

struct ModeCase {
    const char* name;
    const char* modes;  // what the shell sets first
    std::function<void(Mouse&, QPointF, QPointF)> act;
    std::string expected;
};

void clickThere(Mouse& m, QPointF a, QPointF) { m.click(a); }
void dragAcross(Mouse& m, QPointF a, QPointF b) {
    m.press(a);
    m.move(b);
    m.release(b);
}
void hover(Mouse& m, QPointF, QPointF b) { m.move(b); }
void wheelUp(Mouse& m, QPointF a, QPointF) { m.wheel(a, {0, 120}); }
void rightClick(Mouse& m, QPointF a, QPointF) { m.click(a, Qt::RightButton); }
void middleClick(Mouse& m, QPointF a, QPointF) { m.click(a, Qt::MiddleButton); }
void shiftClick(Mouse& m, QPointF a, QPointF) { m.click(a, Qt::LeftButton, Qt::ShiftModifier); }
void backButton(Mouse& m, QPointF a, QPointF) { m.click(a, Qt::BackButton); }

// a = row 0, column 0; b = row 2, column 4.
const ModeCase modeCases[] = {
    {"none click", "", clickThere, ""},
    {"none wheel", "", wheelUp, ""},
    {"x10 click has no release", "\x1b[?9h", clickThere, x10(0, 1, 1)},
    {"x10 drops modifiers", "\x1b[?9h", shiftClick, x10(0, 1, 1)},
    {"x10 no drag", "\x1b[?9h", dragAcross, x10(0, 1, 1)},
    {"x10 no wheel", "\x1b[?9h", wheelUp, ""},
    {"button click", "\x1b[?1000h", clickThere, x10(0, 1, 1) + x10(3, 1, 1)},
    {"button right click", "\x1b[?1000h", rightClick, x10(2, 1, 1) + x10(3, 1, 1)},
    {"button middle click", "\x1b[?1000h", middleClick, x10(1, 1, 1) + x10(3, 1, 1)},
    {"button other buttons ignored", "\x1b[?1000h", backButton, ""},
    {"button shift click", "\x1b[?1000h", shiftClick, x10(4, 1, 1) + x10(7, 1, 1)},
    {"button no drag", "\x1b[?1000h", dragAcross, x10(0, 1, 1) + x10(3, 5, 3)},
    {"button no hover", "\x1b[?1000h", hover, ""},
    {"button wheel", "\x1b[?1000h", wheelUp, x10(64, 1, 1)},
    {"drag drag", "\x1b[?1002h", dragAcross, x10(0, 1, 1) + x10(32, 5, 3) + x10(3, 5, 3)},
    {"drag no hover", "\x1b[?1002h", hover, ""},
    {"motion hover", "\x1b[?1003h", hover, x10(35, 5, 3)},
    {"sgr click", "\x1b[?1000h\x1b[?1006h", clickThere, sgr(0, 1, 1) + sgr(0, 1, 1, 'm')},
    {"sgr right drag", "\x1b[?1002h\x1b[?1006h",
     [](Mouse& m, QPointF a, QPointF b) {
         m.press(a, Qt::RightButton);
         m.move(b);
         m.release(b, Qt::RightButton);
     },
     sgr(2, 1, 1) + sgr(34, 5, 3) + sgr(2, 5, 3, 'm')},
    {"sgr control wheel", "\x1b[?1000h\x1b[?1006h",
     [](Mouse& m, QPointF, QPointF b) {
         m.wheel(b, {0, 120}, {}, Qt::NoScrollPhase, Qt::ControlModifier);
     },
     sgr(80, 5, 3)},
    {"sgr horizontal wheel", "\x1b[?1000h\x1b[?1006h",
     [](Mouse& m, QPointF a, QPointF) {
         m.wheel(a, {-120, 0});
     },
     sgr(67, 1, 1)},
    // Qt on X11 delivers Alt+wheel with its axes swapped; the report keeps the wheel's axis.
    {"alt wheel keeps its axis", "\x1b[?1000h\x1b[?1006h",
     [](Mouse& m, QPointF a, QPointF) {
         m.wheel(a, {120, 0}, {}, Qt::NoScrollPhase, Qt::AltModifier);
         m.wheel(a, {0, -120}, {}, Qt::NoScrollPhase, Qt::AltModifier);
     },
     sgr(72, 1, 1) + sgr(75, 1, 1)},
    {"diagonal wheel is vertical", "\x1b[?1000h\x1b[?1006h",
     [](Mouse& m, QPointF a, QPointF) {
         m.wheel(a, {-120, -120});
     },
     sgr(65, 1, 1)},
    {"all modifiers", "\x1b[?1000h\x1b[?1006h",
     [](Mouse& m, QPointF a, QPointF) {
         m.press(a, Qt::LeftButton, Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
     },
     sgr(28, 1, 1)},
};

class MouseModeTest : public MouseTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(MouseModeTest, Reports) {
    const ModeCase& c = GetParam();
    window->feed(c.modes);
    Mouse mouse(view());
    c.act(mouse, cell(0, 0), cell(2, 4));
    EXPECT_EQ(window->takeReceived(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table,
                         MouseModeTest,
                         ::testing::ValuesIn(modeCases),
                         [](const auto& info) {
                             std::string s = info.param.name;
                             for (char& ch : s)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return s;
                         });

TEST_F(MouseTest, OneReportPerCellCrossed) {
    window->feed("\x1b[?1002h\x1b[?1006h");
    Mouse mouse(view());
    mouse.press(cell(1, 1));
    const CellSize size = view().renderer->cellSize();
    // Moves inside the pressed cell, then through three other cells with two moves in each.
    mouse.move(cell(1, 1) + QPointF(size.width / 4, 0));
    for (int column : {2, 3, 4}) {
        mouse.move(cell(1, column));
        mouse.move(cell(1, column) + QPointF(size.width / 4, size.height / 4));
    }
    EXPECT_EQ(window->takeReceived(), sgr(0, 2, 2) + sgr(32, 3, 2) + sgr(32, 4, 2) + sgr(32, 5, 2));
    mouse.release(cell(1, 4));
    EXPECT_EQ(window->takeReceived(), sgr(0, 5, 2, 'm'));
}

TEST_F(MouseTest, MotionCarriesTheLowestHeldButton) {
    window->feed("\x1b[?1003h\x1b[?1006h");
    Mouse mouse(view());
    mouse.move(cell(0, 1));
    mouse.move(cell(0, 1));  // same cell: nothing
    mouse.press(cell(0, 1), Qt::RightButton);
    mouse.move(cell(0, 2));
    EXPECT_EQ(window->takeReceived(), sgr(35, 2, 1) + sgr(2, 2, 1) + sgr(34, 3, 1));
}

TEST_F(MouseTest, NoReleaseWithoutAReportedPress) {
    Mouse mouse(view());
    // Pressed before the program asked for reports: its release is not reported either.
    mouse.press(cell(0, 0));
    window->feed("\x1b[?1000h");
    mouse.release(cell(0, 0));
    // A press that was reported in x10 mode is not remembered.
    window->feed("\x1b[?9h");
    mouse.press(cell(0, 0));
    window->feed("\x1b[?1000h");
    mouse.release(cell(0, 0));
    EXPECT_EQ(window->takeReceived(), x10(0, 1, 1));
}

TEST_F(MouseTest, ModeChangesByTheShell) {
    window->feed("\x1b[?1000h\x1b[?1006h");
    Mouse mouse(view());
    mouse.press(cell(0, 0));
    // Between button, drag and motion the held button is kept ...
    window->feed("\x1b[?1002h");
    mouse.move(cell(0, 3));
    window->feed("\x1b[?1003h");
    mouse.release(cell(0, 3));
    EXPECT_EQ(window->takeReceived(), sgr(0, 1, 1) + sgr(32, 4, 1) + sgr(0, 4, 1, 'm'));
    // ... but when tracking is switched off it is forgotten: no release ever follows.
    mouse.press(cell(0, 0));
    window->feed("\x1b[?1003l");
    window->feed("\x1b[?1000h");
    mouse.release(cell(0, 0));
    EXPECT_EQ(window->takeReceived(), sgr(0, 1, 1));
}

TEST_F(MouseTest, SwitchingMouseInputOffReleasesHeldButtons) {
    window->feed("\x1b[?1002h\x1b[?1006h");
    Mouse mouse(view());
    mouse.press(cell(0, 0));
    mouse.press(cell(0, 0), Qt::RightButton);
    mouse.move(cell(1, 2));
    view().setMouseInputEnabled(false);
    EXPECT_EQ(window->takeReceived(),
              sgr(0, 1, 1) + sgr(2, 1, 1) + sgr(32, 3, 2) + sgr(0, 3, 2, 'm') + sgr(2, 3, 2, 'm'));
    // The real releases that follow select nothing and report nothing.
    mouse.release(cell(1, 2));
    mouse.release(cell(1, 2), Qt::RightButton);
    EXPECT_TRUE(view().reportedMouseButtons.empty());
    // Switching to the current value again changes nothing.
    view().setMouseInputEnabled(true);
    mouse.press(cell(0, 0));
    view().setMouseInputEnabled(true);
    EXPECT_EQ(view().reportedMouseButtons.size(), 1u);
    EXPECT_EQ(window->takeReceived(), sgr(0, 1, 1));
}

TEST_F(MouseTest, TrackpadIsQuantisedToCells) {
    window->feed("\x1b[?1000h\x1b[?1006h");
    Mouse mouse(view());
    const double step = 0.4 * view().renderer->cellSize().height;
    const int pixels = static_cast<int>(step);
    const bool exact = pixels == step;
    ASSERT_TRUE(exact || pixels > 0);
    mouse.wheel(cell(0, 0), {0, 1}, {0, 0}, Qt::ScrollBegin);
    mouse.wheel(cell(0, 0), {0, 1}, {0, pixels}, Qt::ScrollUpdate);
    mouse.wheel(cell(0, 0), {0, 1}, {0, pixels}, Qt::ScrollUpdate);
    EXPECT_EQ(window->takeReceived(), "");
    mouse.wheel(cell(0, 0), {0, 1}, {0, pixels}, Qt::ScrollUpdate);
    EXPECT_EQ(window->takeReceived(), sgr(64, 1, 1));
    // The end of the gesture drops the remainder; the next gesture starts from nothing.
    mouse.wheel(cell(0, 0), {0, 1}, {0, pixels}, Qt::ScrollEnd);
    EXPECT_EQ(view().scrollRemainder, ScrollAmount{});
    mouse.wheel(cell(0, 0), {0, 1}, {0, pixels}, Qt::ScrollBegin);
    mouse.wheel(cell(0, 0), {0, 1}, {0, pixels}, Qt::ScrollUpdate);
    EXPECT_EQ(window->takeReceived(), "");
    // Inertia is never reported, and clears what was gathered.
    mouse.wheel(cell(0, 0), {0, 1}, {0, 1000}, Qt::ScrollMomentum);
    EXPECT_EQ(view().scrollRemainder, ScrollAmount{});
    // A fast swipe of three and a half rows down and one column right.
    const CellSize size = view().renderer->cellSize();
    mouse.wheel(cell(0, 0), {0, -1},
                {-static_cast<int>(size.width), -static_cast<int>(3.5 * size.height)},
                Qt::ScrollUpdate);
    EXPECT_EQ(window->takeReceived(),
              sgr(65, 1, 1) + sgr(65, 1, 1) + sgr(65, 1, 1) + sgr(67, 1, 1));
    // A mode change also forgets the remainder.
    EXPECT_NE(view().scrollRemainder, ScrollAmount{});
    window->feed("\x1b[?1002h");
    EXPECT_EQ(view().scrollRemainder, ScrollAmount{});
}

TEST_F(MouseTest, ScrolledBackNothingIsReportedAndTheWheelScrolls) {
    for (int i = 0; i < 40; ++i) window->feed("line " + std::to_string(i) + "\r\n");
    window->feed("\x1b[?1000h\x1b[?1006h");
    Mouse mouse(view());
    // A press at the bottom, then the history is scrolled back before the release.
    mouse.press(cell(1, 1));
    window->scroll().scrollRows(5);
    ASSERT_EQ(view().scrolledBackRows(), 5);
    mouse.press(cell(0, 0), Qt::RightButton);
    mouse.release(cell(0, 0), Qt::RightButton);
    // Released while scrolled back: reported where the pointer last was over the grid.
    mouse.release(cell(0, 0));
    EXPECT_EQ(window->takeReceived(), sgr(0, 2, 2) + sgr(0, 2, 2, 'm'));
    // The wheel scrolls the history instead of being reported.
    const std::int64_t before = view().scrolledBackRows();
    mouse.wheel(cell(0, 0), {0, 120});
    EXPECT_GT(view().scrolledBackRows(), before);
    mouse.wheel(cell(0, 0), {0, -120});
    mouse.wheel(cell(0, 0), {0, -120});
    mouse.wheel(cell(0, 0), {0, -120});
    EXPECT_EQ(view().scrolledBackRows(), 0);
    EXPECT_EQ(window->takeReceived(), "");
}

TEST_F(MouseTest, EnabledWithoutTrackingNeitherReportsNorSelects) {
    for (int i = 0; i < 40; ++i) window->feed("word " + std::to_string(i) + "\r\n");
    Mouse mouse(view());
    mouse.press(cell(0, 0));
    mouse.move(cell(2, 3));
    mouse.release(cell(2, 3));
    EXPECT_FALSE(view().selection);
    mouse.wheel(cell(0, 0), {0, 120});
    EXPECT_GT(view().scrolledBackRows(), 0);
    EXPECT_EQ(window->takeReceived(), "");
}

TEST_F(MouseTest, ColumnsBeyond223InBothForms) {
    TestWindow::Options options;
    options.mouseInput = true;
    options.size = QSize(3400, 60);
    TestWindow wide(options);
    ASSERT_GE(wide.screen().columns, 300);
    wide.feed("\x1b[?1000h");
    Mouse mouse(wide.view());
    mouse.press(cellCentre(wide.view(), 0, 299));
    wide.feed("\x1b[?1006h");
    mouse.release(cellCentre(wide.view(), 0, 299));
    EXPECT_EQ(wide.takeReceived(), x10(0, 223, 1) + sgr(0, 300, 1, 'm'));
}

}  // namespace
}  // namespace plumvane::testing
