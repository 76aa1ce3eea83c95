// Select graphic rendition in both notations, and how bold and inverse shape the colours of the
// cells printed and erased afterwards.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/invariants.h"
#include "tests/support/screen_helpers.h"

namespace plumvane {

// Stands outside the unnamed namespace because GoogleTest finds it by argument-dependent lookup,
// which searches the namespace of Color but not an unnamed one inside it.
void PrintTo(const Color& c, std::ostream* out) {
    switch (c.kind()) {
        case Color::Kind::defaultForeground: *out << "fg"; return;
        case Color::Kind::defaultBackground: *out << "bg"; return;
        // Widened to int because an 8-bit value would be streamed as a character.
        case Color::Kind::indexed: *out << "indexed(" << int{c.index()} << ")"; return;
        // std::hex stays in force on the stream, so std::dec has to restore it for later output.
        // Leading zeros are not shown: 0x010203 prints as rgb(10203).
        case Color::Kind::rgb: *out << "rgb(" << std::hex << c.value() << std::dec << ")"; return;
    }
}

namespace {

const Color fg = Color::defaultForeground();
const Color bg = Color::defaultBackground();
// The cast keeps the low eight bits, so callers must stay within 0 to 255.
Color idx(int i) { return Color::indexed(static_cast<std::uint8_t>(i)); }

// The selected state, not the colours of a cell: inverse is a flag here and the two colours stay
// unswapped. The defaults let a case name only what differs, so {.bold = true} also demands
// default colours and no inverse.
struct Rendition {
    Color foreground = Color::defaultForeground();
    Color background = Color::defaultBackground();
    bool bold = false;
    bool inverse = false;
    bool operator==(const Rendition&) const = default;
};

void PrintTo(const Rendition& r, std::ostream* out) {
    *out << "{";
    // This function hides the overload for Color from ordinary lookup; the call reaches it through
    // its argument's namespace.
    PrintTo(r.foreground, out);
    *out << ", ";
    PrintTo(r.background, out);
    *out << (r.bold ? ", bold" : "") << (r.inverse ? ", inverse" : "") << "}";
}

struct SgrCase {
    std::string_view name;
    std::string_view input;
    Rendition rendition;
};

void PrintTo(const SgrCase& c, std::ostream* out) { *out << c.name; }

class Sgr : public testing::TestWithParam<SgrCase> {};

// The cases also fix how many numbers an extended colour takes. In "38;2;1;256;3;1" the 256 is out
// of range and no colour is set, but all three components are consumed, so the last 1 turns bold
// on. In "38;2;1;1" a component is missing and the rest is swallowed, so the final 1 does not mean
// bold.
TEST_P(Sgr, Rendition) {
    const SgrCase& c = GetParam();
    TerminalScreen screen = screenOfSize(10, 2);
    EXPECT_FALSE(feedEscaped(screen, c.input)) << "SGR never reports a change";
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((Rendition{screen.rendition.foreground, screen.rendition.background, screen.bold,
                         screen.inverse}),
              c.rendition);
    // The rendition is itself a cell with a text, which colour codes must leave as a space.
    EXPECT_EQ(screen.rendition.text, CellText::space());
    EXPECT_EQ(checkInvariants(screen), std::nullopt);
}

// Each case starts from the default rendition; "\e[1;7;31;42m" first sets every field, so that
// the cases that reset show it.
const SgrCase sgrCases[] = {
    {"CSI_m_resets", "\\e[1;7;31;42m\\e[m", {}},
    {"CSI_0_m_resets", "\\e[1;7;31;42m\\e[0m", {}},
    {"empty_pieces_reset", "\\e[1;7;31;42m\\e[;m", {}},
    {"reset_then_bold", "\\e[7;31m\\e[;1m", {.bold = true}},
    {"basic_foreground_and_background", "\\e[33;44m", {idx(3), idx(4)}},
    {"bright_foreground_and_background", "\\e[97;100m", {idx(15), idx(8)}},
    {"default_colours", "\\e[31;42m\\e[39;49m", {}},
    {"bold_off", "\\e[1m\\e[22m", {}},
    {"inverse_on_and_off", "\\e[7m", {.inverse = true}},
    {"inverse_off", "\\e[7m\\e[27m", {}},
    {"semicolon_256", "\\e[38;5;196m", {idx(196)}},
    {"semicolon_256_background", "\\e[48;5;21m", {fg, idx(21)}},
    {"semicolon_256_out_of_range_sets_nothing", "\\e[38;5;256m", {}},
    {"semicolon_256_without_index", "\\e[38;5m", {}},
    {"semicolon_256_empty_index_consumes_it", "\\e[38;5;;1m", {.bold = true}},
    {"semicolon_rgb", "\\e[38;2;255;128;0m", {Color::rgb(0xFF8000)}},
    {"semicolon_rgb_background", "\\e[48;2;1;2;3m", {fg, Color::rgb(0x010203)}},
    {"semicolon_rgb_short_consumes_the_rest", "\\e[48;2;1;2m", {}},
    {"semicolon_rgb_short_swallows_codes", "\\e[38;2;1;1m", {}},
    {"semicolon_rgb_component_out_of_range", "\\e[38;2;1;256;3;1m", {.bold = true}},
    {"semicolon_rgb_empty_component", "\\e[38;2;1;;3;7m", {.inverse = true}},
    {"unknown_mode_consumes_only_itself", "\\e[38;9;1m", {.bold = true}},
    {"empty_mode_consumes_only_itself", "\\e[38;;1m", {.bold = true}},
    {"no_mode_sets_nothing", "\\e[38m", {}},
    {"colon_rgb", "\\e[38:2:255:0:0m", {Color::rgb(0xFF0000)}},
    {"colon_rgb_empty_colour_space", "\\e[38:2::255:0:0m", {Color::rgb(0xFF0000)}},
    {"colon_rgb_colour_space_0", "\\e[38:2:0:255:0:0m", {Color::rgb(0xFF0000)}},
    {"colon_rgb_other_colour_space", "\\e[38:2:1:255:0:0m", {}},
    {"colon_rgb_too_few_parts", "\\e[38:2:1:2m", {}},
    {"colon_256_then_bold", "\\e[38:5:21;1m", {idx(21), bg, true}},
    {"colon_256_background", "\\e[48:5:9m", {fg, idx(9)}},
    {"colon_256_extra_part", "\\e[38:5:1:2m", {}},
    {"colon_on_another_code_is_ignored", "\\e[4:3m", {}},
    {"colon_with_empty_code_is_skipped", "\\e[:1;7m", {.inverse = true}},
    {"underline_and_others_are_ignored", "\\e[2;3;4;5;8;9;21;23;24;25;28;29;53;58;59m", {}},
    {"codes_are_whole_numbers", "\\e[257m\\e[-1m\\e[+1m", {.bold = true}},
    {"greater_than_marker_is_not_private", "\\e[>4;1m", {.bold = true}},
    {"huge_codes_are_skipped", "\\e[99999999999999999999;7m", {.inverse = true}},
    {"private_m_is_not_sgr", "\\e[?1m", {}},
};
// GoogleTest requires these names to be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Core, Sgr, testing::ValuesIn(sgrCases), [](const auto& info) {
    return std::string(info.param.name);
});

// Here the colours are those stored in the cell, after bold and inverse have been applied.
struct PrintedCase {
    std::string_view name;
    std::string_view input;  // the cell at row 0, column 0 is checked
    Color foreground, background;
};

void PrintTo(const PrintedCase& c, std::ostream* out) { *out << c.name; }

class PrintedColours : public testing::TestWithParam<PrintedCase> {};

// Brightening comes before the swap. With "1;7;33;44" the foreground 3 becomes 11 and the
// background 4 stays, as bold affects the foreground only; swapped, the cell has foreground 4 and
// background 11. Erased cells follow the same path: "1;7;32" and an erase give the default
// background as foreground and 10 as background.
TEST_P(PrintedColours, Cell) {
    const PrintedCase& c = GetParam();
    TerminalScreen screen = screenOfSize(10, 2);
    feedEscaped(screen, c.input);
    // Read from the grid, not from the rendition, so a colour selected after the X was printed
    // must not show here.
    EXPECT_EQ(screen.cells[0][0].foreground, c.foreground);
    EXPECT_EQ(screen.cells[0][0].background, c.background);
    EXPECT_EQ(checkInvariants(screen), std::nullopt);
}

const PrintedCase printedCases[] = {
    {"bold_brightens_basic_colours", "\\e[1;31mX", idx(9), bg},
    {"bold_off_prints_normal", "\\e[1;31m\\e[22mX", idx(1), bg},
    {"bold_leaves_bright_colours", "\\e[1;91mX", idx(9), bg},
    {"bold_brightens_indexed_below_8_however_set", "\\e[1;38;5;3mX", idx(11), bg},
    {"bold_leaves_other_256_colours", "\\e[1;38;5;100mX", idx(100), bg},
    {"bold_leaves_rgb", "\\e[1;38;2;1;2;3mX", Color::rgb(0x010203), bg},
    {"bold_leaves_the_default", "\\e[1mX", fg, bg},
    {"inverse_swaps_the_default_cases", "\\e[7mX", bg, fg},
    {"bold_inverse_brightens_then_swaps", "\\e[1;7;33;44mX", idx(4), idx(11)},
    {"inverse_erase_fills_with_the_foreground", "\\e[7m\\e[2J", bg, fg},
    {"coloured_erase", "\\e[45mab\\e[1G\\e[K", fg, idx(5)},
    {"erase_cell_is_brightened_too", "\\e[1;7;32m\\e[X", bg, idx(10)},
    {"the_rendition_does_not_change_what_is_printed", "X\\e[31m", fg, bg},
};
// Inputs that only erase run beside those that print, so both ways of filling a cell meet the same
// check.
INSTANTIATE_TEST_SUITE_P(Core,
                         PrintedColours,
                         testing::ValuesIn(printedCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace plumvane
