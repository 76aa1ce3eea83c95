/*
 * Composes small screens into frames and compares every cell record with an exact expected value.
 * Each case prepares a 3 x 2 screen, optionally with history, a scroll offset and a selection, and
 * a fresh atlas makes the glyph offsets predictable. Other tests check the limit on the number of
 * records and that composing the same frame again allocates nothing. For that last check the
 * global allocation functions are replaced, so the counter they share covers the whole program.
 */
#include "render/frame_composition.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "render/palette.h"
#include "tests/render/render_fixture.h"

// Counts heap allocations, to show that composing a frame of known text allocates nothing.
namespace {
// Atomic because operator new can be called from any thread, including ones started by libraries.
std::atomic<long> allocations{0};
}
// The default array form calls this one, so arrays and vectors are counted too. A request for zero
// bytes asks malloc for one, because malloc(0) may return null, which would be mistaken for
// running out of memory.
void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Memory now comes from malloc, so both forms of delete must hand it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace plumvane {

// Lets a failed comparison print readable records. It stands in the named namespace so that lookup
// by argument type finds it from inside GoogleTest.
std::ostream& operator<<(std::ostream& out, const CellRecord& r) {
    return out << std::hex << "{" << r.glyph << ", " << r.foreground << ", " << r.background << ", "
               << r.reserved << "}" << std::dec;
}

namespace {

// The test atlas: 10 x 19 pixel cells, so the n-th new text is at n * 190.
constexpr std::uint32_t B = 190;
constexpr std::uint32_t white = defaultForegroundRGB;
constexpr std::uint32_t grey = defaultBackgroundRGB;
constexpr std::uint32_t block = cursorBlockRGB;
constexpr std::uint32_t red = 0xD14538;    // palette 1
constexpr std::uint32_t green = 0x42C632;  // palette 2

// The fourth field must be zero, as the comparison covers the whole record.
CellRecord R(std::uint32_t glyph, std::uint32_t fg, std::uint32_t bg) { return {glyph, fg, bg, 0}; }

// The row may hold fewer cells than its width: "pq" archived at width 3 has two cells, and the
// third column must be drawn as a blank.
ArchivedRow archived(std::string_view ascii, Color fg, std::int64_t width) {
    std::vector<Cell> cells;
    for (char c : ascii) cells.push_back(Cell{CellText(c), fg, Color::defaultBackground()});
    return ArchivedRow(cells, width, LineInfo{static_cast<std::int64_t>(ascii.size()), false});
}

// The expected glyph offsets follow the order in which new texts are met, left to right and top to
// bottom. In basic() "a" is at 190, "b" at 380 and "c" at 570, while a blank is at 0.
struct Case {
    std::string name;
    std::function<void(TerminalScreen&)> setup;
    std::int64_t scrollOffset = 0;
    std::optional<Selection> selection;
    SelectionColors colors;
    std::vector<CellRecord> expected;  // 3 x 2, row by row
};

// Row 0 "ab" red on rgb 0x010203, row 1 "c" default; the cursor at row 1, column 2.
void basic(TerminalScreen& s) {
    writeCells(s, 0, 0, "ab", Color::indexed(1), Color::rgb(0x010203));
    writeCells(s, 1, 0, "c");
    s.setCursor(1, 2);
}

// Two history rows above the grid: "xy" (two columns wide, narrower than the grid) in green,
// then "pq" green; the grid as in basic().
void withHistory(TerminalScreen& s) {
    basic(s);
    s.scrollback.push_back(archived("xy", Color::indexed(2), 2));
    s.scrollback.push_back(archived("pq", Color::indexed(2), 3));
}

// Selection rows count from the oldest history row, and both ends are included. With two history
// rows and an offset of 1 the top row shown is 2 - 1 = 1, so a selection at row 1, column 2
// highlights the top right cell. On the grid alone, (0,1) to (1,0) covers the last two cells of
// row 0 and the first of row 1.
std::vector<Case> cases() {
    return {
        {"ColoursGlyphsAndCursor",
         basic,
         0,
         std::nullopt,
         {},
         {R(B, red, 0x010203), R(2 * B, red, 0x010203), R(0, white, grey),  //
          R(3 * B, white, grey), R(0, white, grey), R(0, grey, block)}},
        {"HiddenCursor",
         [](TerminalScreen& s) {
             basic(s);
             s.cursorVisible = false;
         },
         0,
         std::nullopt,
         {},
         {R(B, red, 0x010203), R(2 * B, red, 0x010203), R(0, white, grey),  //
          R(3 * B, white, grey), R(0, white, grey), R(0, white, grey)}},
        {"InverseOfDefaultColours",
         [](TerminalScreen& s) {
             // The two default colours change places, so each must resolve by which default it is
             // and not by whether it is used for text or background.
             writeCells(s, 0, 0, "i", Color::defaultBackground(), Color::defaultForeground());
             s.cursorVisible = false;
         },
         0,
         std::nullopt,
         {},
         {R(B, grey, white), R(0, white, grey), R(0, white, grey),  //
          R(0, white, grey), R(0, white, grey), R(0, white, grey)}},
        {"SelectionWithFallbackColours",
         basic,
         0,
         Selection{{0, 1}, {1, 0}},
         {},
         {R(B, red, 0x010203), R(2 * B, red, 0xC0C0C0), R(0, 0xFFFFFF, 0xC0C0C0),  //
          R(3 * B, 0xFFFFFF, 0xC0C0C0), R(0, white, grey), R(0, grey, block)}},
        {"SelectionKeepsTextColourUnlessItMatchesTheHighlight",
         [](TerminalScreen& s) {
             basic(s);
             // Green differs from the red highlight and stays. The red "ab" would vanish on it and
             // takes the selection's text colour, as does "c" in the default colour. The cursor's
             // cell is selected too, but shows the block.
             writeCells(s, 0, 2, "g", Color::indexed(2));
         },
         0,
         Selection{{0, 0}, {1, 2}},
         {0x112233, red},
         {R(B, 0x112233, red), R(2 * B, 0x112233, red), R(3 * B, green, red),  //
          R(4 * B, 0x112233, red), R(0, 0x112233, red), R(0, grey, block)}},
        {"CursorInsideASelectionShowsTheBlock",
         [](TerminalScreen& s) {
             basic(s);
             // The cursor stands on "b", whose own background 0x010203 becomes the text colour on
             // the block, whatever the selection asks for.
             s.setCursor(0, 1);
         },
         0,
         Selection{{0, 0}, {0, 2}},
         {0x112233, 0x445566},
         {R(B, red, 0x445566), R(2 * B, 0x010203, block), R(0, 0x112233, 0x445566),  //
          R(3 * B, white, grey), R(0, white, grey), R(0, white, grey)}},
        {"ShortRowsArePaddedAndLongRowsCut",
         [](TerminalScreen& s) {
             basic(s);
             // The fourth cell lies outside the grid and must not even be looked up in the atlas:
             // "c" still gets 570, the third offset.
             s.cells[0].push_back(Cell{CellText('z'), Color::indexed(1), Color::indexed(1)});
             // The cursor at column 2 is now beyond the end of the stored row, and its block must
             // still be drawn on the padding.
             s.cells[1].resize(1);
         },
         0,
         std::nullopt,
         {},
         {R(B, red, 0x010203), R(2 * B, red, 0x010203), R(0, white, grey),  //
          R(3 * B, white, grey), R(0, white, grey), R(0, grey, block)}},
        {"ScrolledBackOneRow",
         withHistory,
         1,
         Selection{{1, 2}, {1, 2}},
         {},
         {R(B, green, grey), R(2 * B, green, grey), R(0, 0xFFFFFF, 0xC0C0C0),  //
          R(3 * B, red, 0x010203), R(4 * B, red, 0x010203), R(0, white, grey)}},
        {"ScrolledBackPastTheCursorWithANarrowHistoryRow",
         withHistory,
         2,
         Selection{{0, 0}, {0, 0}},
         {},
         {R(B, green, 0xC0C0C0), R(2 * B, green, grey), R(0, white, grey),  //
          R(3 * B, green, grey), R(4 * B, green, grey), R(0, white, grey)}},
        {"AnOffsetBeyondTheHistoryShowsTheOldestRows",
         withHistory,
         7,
         std::nullopt,
         {},
         {R(B, green, grey), R(2 * B, green, grey), R(0, white, grey),  //
          R(3 * B, green, grey), R(4 * B, green, grey), R(0, white, grey)}},
        {"TheAlternateScreenHasNoHistoryToScroll",
         [](TerminalScreen& s) {
             withHistory(s);
             // With a saved normal grid present the offset of 1 is ignored, although the
             // scrollback still holds two rows, so the grid is drawn with its cursor.
             s.normalScreen = TerminalScreen::Grid{s.cells, s.lines, {}, std::nullopt};
         },
         1,
         std::nullopt,
         {},
         {R(B, red, 0x010203), R(2 * B, red, 0x010203), R(0, white, grey),  //
          R(3 * B, white, grey), R(0, white, grey), R(0, grey, block)}},
    };
}

class FrameComposition : public ::testing::TestWithParam<Case> {
protected:
    // Each case gets its own atlas, so its first new text is always at 190, whatever other cases
    // have drawn.
    void SetUp() override { ASSERT_TRUE(atlas.prepareAtlas(1, testFont(12), {10, 19})); }
    GlyphAtlas atlas;
    Frame frame;
};

TEST_P(FrameComposition, ExactRecords) {
    const Case& c = GetParam();
    TerminalScreen screen(3, 2);
    c.setup(screen);
    // The record limit of 1 << 20 is far above the six needed, so it plays no part here.
    ASSERT_TRUE(composeFrame(screen, c.scrollOffset, c.selection, c.colors, atlas, 1 << 20, frame));
    EXPECT_EQ(frame.records, c.expected);
    EXPECT_EQ(frame.grid, (GridUniform{3, 2, 10, 19}));
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         FrameComposition,
                         ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

TEST(FrameCompositionLimits, AGridLargerThanTheGpuCanAddressIsNotComposed) {
    GlyphAtlas atlas;
    ASSERT_TRUE(atlas.prepareAtlas(1, testFont(12), {10, 19}));
    Frame frame;
    TerminalScreen screen(3, 2);
    // The grid needs 3 * 2 = 6 records. A limit of 5 refuses it and leaves the fresh frame empty;
    // a limit of exactly 6 is enough, and the same frame can be used after the refusal.
    EXPECT_FALSE(composeFrame(screen, 0, std::nullopt, {}, atlas, 5, frame));
    EXPECT_TRUE(frame.records.empty());
    EXPECT_TRUE(composeFrame(screen, 0, std::nullopt, {}, atlas, 6, frame));
    EXPECT_EQ(frame.records.size(), 6u);
}

TEST(FrameCompositionCost, AFrameOfKnownTextAllocatesNothing) {
    GlyphAtlas atlas;
    ASSERT_TRUE(atlas.prepareAtlas(1, testFont(12), {10, 19}));
    TerminalScreen screen(80, 24);
    for (std::int64_t r = 0; r < 24; ++r)
        writeCells(screen, r, 0, "The quick brown fox jumps over the lazy dog 0123456789 {}[]!?",
                   Color::indexed(static_cast<std::uint8_t>(r)), Color::rgb(0x102030));
    // A text of three bytes in UTF-8, so the cost is also measured for a character outside ASCII.
    screen.cells[5][7].text = CellText(std::string_view("\xE2\x94\x80"));
    for (int i = 0; i < 30; ++i)
        screen.scrollback.push_back(archived("history row with some text", Color::indexed(3), 80));
    Frame frame;
    // Starts in the history and ends in the grid: the 30 history rows come first, so row 37 is
    // grid row 7. Both offsets below therefore show selected and unselected rows.
    const Selection selection{{2, 5}, {37, 30}};
    // At the bottom and scrolled back into the history: the second frame reuses everything.
    for (std::int64_t offset : {0, 10}) {
        // Not counted: this first pass may allocate while the atlas takes in new texts and the
        // frame grows to 80 * 24 = 1920 records.
        ASSERT_TRUE(composeFrame(screen, offset, selection, {}, atlas, 1 << 20, frame));
        // Read only after the first pass, so the difference covers the repeated frame alone.
        const long before = allocations.load();
        ASSERT_TRUE(composeFrame(screen, offset, selection, {}, atlas, 1 << 20, frame));
        EXPECT_EQ(allocations.load() - before, 0) << "scrolled back " << offset;
    }
}

}  // namespace
}  // namespace plumvane
