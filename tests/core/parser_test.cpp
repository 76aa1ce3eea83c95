// The parser: UTF-8 assembly with maximal-subpart replacement, the transition of every byte in
// every state, and the reading of control-sequence parameters.
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>

#include "core/parameter_text.h"
#include "tests/support/invariants.h"
#include "tests/support/screen_helpers.h"
#include "tools/dumplib/screen_dump.h"

namespace plumvane {
namespace {

using Escape = TerminalScreen::Escape;
// U+FFFD, the replacement character, in UTF-8, written as bytes so that it compares directly with
// the text of a cell.
const std::string fffd = "\xEF\xBF\xBD";

struct Utf8Case {
    std::string_view name;
    std::string_view input;
    std::vector<std::string> cells;  // the texts of row 0's first cells
    // The expected return value of the feed. It is false for a sequence still pending at the end
    // of the input, because nothing reaches the grid.
    bool changed = true;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of a dump
// of the struct.
void PrintTo(const Utf8Case& c, std::ostream* out) { *out << c.name; }

class Utf8 : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8, Cells) {
    const Utf8Case& c = GetParam();
    TerminalScreen screen = screenOfSize(10, 2);
    EXPECT_EQ(feedEscaped(screen, c.input), c.changed);
    std::vector<std::string> cells;
    // Reads just as many cells as the case lists, so a surplus character goes unnoticed here and
    // shows up in the extent below. The screen has 10 columns, so a case can list at most 10
    // cells.
    for (std::size_t i = 0; i < c.cells.size(); ++i)
        cells.emplace_back(screen.cells[0][i].text.view());
    EXPECT_EQ(cells, c.cells);
    // Nothing beyond the expected cells was printed.
    EXPECT_EQ(screen.lines[0].extent, static_cast<std::int64_t>(c.cells.size()))
        << dumpText(screen);
    EXPECT_EQ(checkInvariants(screen), std::nullopt);
}

// The backslashes are doubled so that feedEscaped decodes the bytes, not the compiler. A sequence
// of the right length with an invalid value fills one cell with a replacement per byte: E0 80 80
// gives a single cell of three U+FFFD and an extent of 1, while five stray bytes give five cells.
// In the ESC case the replacement lands in column 0, the sequence moves the cursor from 1 to 2,
// and X lands in column 2. In the CR case X overwrites the replacement.
const Utf8Case utf8Cases[] = {
    {"two_byte", "\\xc3\\xa9", {"\u00e9"}},
    {"three_byte", "\\xe2\\x82\\xac", {"\u20ac"}},
    {"four_byte", "\\xf0\\x9f\\x98\\x80", {"\U0001F600"}},
    {"lowest_three_byte", "\\xe0\\xa0\\x80", {"\u0800"}},
    {"highest_code_point", "\\xf4\\x8f\\xbf\\xbf", {"\U0010FFFF"}},
    {"cut_short_by_ASCII", "\\xe2\\x82A", {fffd, "A"}},
    {"cut_short_by_a_lead_byte", "\\xf0\\x9f\\xe2\\x82\\xac", {fffd, "\u20ac"}},
    {"stray_bytes_one_replacement_each",
     "\\x80\\xc0\\xc1\\xf5\\xff",
     {fffd, fffd, fffd, fffd, fffd}},
    {"overlong_three_byte", "\\xe0\\x80\\x80", {fffd + fffd + fffd}},
    {"overlong_four_byte", "\\xf0\\x80\\x80\\x80", {fffd + fffd + fffd + fffd}},
    {"surrogate", "\\xed\\xa0\\x80", {fffd + fffd + fffd}},
    {"beyond_U10FFFF", "\\xf4\\x90\\x80\\x80", {fffd + fffd + fffd + fffd}},
    {"C1_code_points_print", "\\xc2\\x9b6n\\xc2\\x9d", {"\u009b", "6", "n", "\u009d"}},
    {"cut_short_by_ESC_then_the_sequence_runs", "\\xe2\\x82\\e[CX", {fffd, " ", "X"}},
    {"cut_short_by_a_control_then_it_runs", "\\xe2\\x82\\rX", {"X"}},
    {"pending_at_the_end_prints_nothing", "\\xe2\\x82", {}, false},
    {"combining_mark_takes_its_own_cell", "e\\u{301}", {"e", "\u0301"}},
};
// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique
// within the suite.
INSTANTIATE_TEST_SUITE_P(Core, Utf8, testing::ValuesIn(utf8Cases), [](const auto& info) {
    return std::string(info.param.name);
});

// The partial sequence lives in the screen between calls, so the first two calls report no change
// and the third prints one character.
TEST(Utf8Split, ACharacterCutBetweenChunksPrintsOnceOnTheSecond) {
    TerminalScreen screen = screenOfSize(10, 2);
    EXPECT_FALSE(feedEscaped(screen, "\\xe2"));
    EXPECT_FALSE(feedEscaped(screen, "\\x82"));
    EXPECT_TRUE(feedEscaped(screen, "\\xac"));
    EXPECT_EQ(rowTexts(screen)[0], "\u20ac");
    EXPECT_EQ(screen.column, 1);
}

// The state table, byte by byte: from a known state, each of the 256 bytes must lead to the
// state and changed flag the table gives. The cursor starts at (1, 4) so that BS, HT, CR and LF
// all have something to do.
struct Outcome {
    Escape escape;
    bool utf8Pending;
    bool changed;
    // Lets one EXPECT_EQ compare the state, the pending flag and the changed flag together.
    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* out) {
    *out << "{escape " << static_cast<int>(o.escape) << ", pending " << o.utf8Pending
         << ", changed " << o.changed << "}";
}

// The expected result for a byte read with no sequence open.
Outcome normalOutcome(std::uint8_t b) {
    if (b == 0x08 || b == 0x09 || b == 0x0A || b == 0x0B || b == 0x0C || b == 0x0D)
        return {Escape::normal, false, true};
    if (b == 0x1B) return {Escape::escape, false, false};
    if (b >= 0x20 && b <= 0x7E) return {Escape::normal, false, true};
    // Bytes that can lead a multi-byte character open a pending sequence and print nothing yet.
    // This test must come before the next one, whose range includes them.
    if (b >= 0xC2 && b <= 0xF4) return {Escape::normal, true, false};
    // What remains here is 0x80 to 0xC1 and 0xF5 to 0xFF, which can't start a character and are
    // replaced at once, so the screen changes.
    if (b >= 0x80) return {Escape::normal, false, true};
    // The remaining control bytes and DEL (0x7F) are ignored.
    return {Escape::normal, false, false};
}

// A byte with no meaning here ends the sequence and is dropped. That includes a second ESC, which
// leads to the normal state and does not start a new escape.
Outcome escapeOutcome(std::uint8_t b) {
    if (b == ']' || b == '^' || b == '_' || b == 'P') return {Escape::string, false, false};
    if (b == '[') return {Escape::csi, false, false};
    if (b == '(' || b == ')' || b == '*' || b == '+') return {Escape::characterSet, false, false};
    const bool changes = b == '8' || b == 'D' || b == 'E' || b == 'M' || b == 'c';
    return {Escape::normal, false, changes};
}

// With the parameters "1;2" on a 10x3 screen.
Outcome csiOutcome(std::uint8_t b) {
    // Parameter bytes and intermediates are both collected, so a space or '?' keeps the sequence
    // open.
    if (b >= 0x20 && b <= 0x3F) return {Escape::csi, false, false};
    if (b >= 0x40 && b <= 0x7E) {
        // The final bytes that alter this screen when given 1;2. Another final byte still ends the
        // sequence, but with the changed flag false.
        const std::string_view changing = "@ABCDEFGHJKLMPSTXdrueaf`";
        return {Escape::normal, false, changing.find(static_cast<char>(b)) != std::string::npos};
    }
    // ESC abandons the open sequence and starts a new one.
    if (b == 0x1B) return {Escape::escape, false, false};
    // Other controls, DEL and bytes from 0x80 up abandon the sequence and are not carried out: a
    // CR here leaves the cursor in column 4 and reports no change.
    return {Escape::normal, false, false};
}

// Only BEL ends a string directly, and only ESC can begin the two-byte terminator. Other controls
// and high bytes belong to the string.
Outcome stringOutcome(std::uint8_t b) {
    if (b == 0x1B) return {Escape::stringEscape, false, false};
    if (b == 0x07) return {Escape::normal, false, false};
    return {Escape::string, false, false};
}

Outcome stringEscapeOutcome(std::uint8_t b) {
    return {b == 0x5C ? Escape::normal : Escape::string, false, false};
}

// A pending sequence takes continuation bytes; anything else ends it with U+FFFD (a change)
// and is then read in the normal state.
Outcome pendingOutcome(std::uint8_t b, bool completes) {
    // `completes` says whether one more continuation byte finishes the character. If it does, the
    // character prints and nothing stays pending; otherwise the sequence goes on waiting.
    if (b >= 0x80 && b <= 0xBF) return {Escape::normal, !completes, completes};
    Outcome after = normalOutcome(b);
    // Overrides the flag even for a byte that does nothing by itself, such as NUL, because the
    // replacement character has been printed. The state and pending flag still come from the new
    // byte, so a lead byte opens a fresh sequence.
    after.changed = true;
    return after;
}

struct StateCase {
    std::string_view name;
    std::string_view prefix;
    Escape state;
    // A plain function pointer, so the lambdas in the table can't capture. The two UTF-8 rows
    // therefore pass their flag as a literal.
    Outcome (*outcome)(std::uint8_t);
};

const StateCase stateCases[] = {
    {"normal", "", Escape::normal, normalOutcome},
    {"escape", "\\e", Escape::escape, escapeOutcome},
    {"characterSet", "\\e(", Escape::characterSet,
     [](std::uint8_t) {
         return Outcome{Escape::normal, false, false};
     }},
    {"csi", "\\e[1;2", Escape::csi, csiOutcome},
    {"string", "\\e]0;t", Escape::string, stringOutcome},
    {"stringEscape", "\\e]0;t\\e", Escape::stringEscape, stringEscapeOutcome},
    {"utf8_one_of_three", "\\xe2", Escape::normal,
     [](std::uint8_t b) { return pendingOutcome(b, false); }},
    {"utf8_two_of_three", "\\xe2\\x82", Escape::normal,
     [](std::uint8_t b) { return pendingOutcome(b, true); }},
};

class StateTable : public testing::TestWithParam<StateCase> {};

TEST_P(StateTable, EveryByte) {
    const StateCase& c = GetParam();
    TerminalScreen start = screenOfSize(10, 3);
    // Cursor positions in the sequence count from 1, so 2;5 is row 1, column 4.
    feedEscaped(start, "\\e[2;5H");
    feedEscaped(start, c.prefix);
    // Stops here if the prefix fails to reach the state, since the 256 comparisons would then say
    // nothing about it.
    ASSERT_EQ(start.escape, c.state);
    // The counter is an int because a std::uint8_t wraps from 255 to 0 and the loop would never
    // end.
    for (int value = 0; value < 256; ++value) {
        const auto b = static_cast<std::uint8_t>(value);
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << value);
        // A fresh copy for each byte keeps the effects of one byte out of the next check.
        TerminalScreen screen = start;
        const bool changed = screen.feed(std::span(&b, 1));
        // The extra parentheses keep the preprocessor from splitting the macro argument at the
        // commas inside the braces.
        EXPECT_EQ((Outcome{screen.escape, screen.utf8Length != 0, changed}), c.outcome(b));
        EXPECT_EQ(checkInvariants(screen), std::nullopt);
    }
}
INSTANTIATE_TEST_SUITE_P(Core, StateTable, testing::ValuesIn(stateCases), [](const auto& info) {
    return std::string(info.param.name);
});

struct ParameterCase {
    std::string_view text;  // the collected bytes
    bool isPrivate;
    // p0 and p1 are the first two values as read, with 0 for a missing or malformed one. n is the
    // first value as a count, limited to 1 through 65535: 0 and -5 give 1, and 65536 gives 65535.
    std::int64_t p0, p1, n;
    // The number of semicolons plus one, so empty text still has one piece.
    std::size_t pieceCount;
};

void PrintTo(const ParameterCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class Parameters : public testing::TestWithParam<ParameterCase> {};

TEST_P(Parameters, Values) {
    const ParameterCase& c = GetParam();
    TerminalScreen screen = screenOfSize(10, 3);
    // Fills the collected bytes directly, without feeding a sequence, so the reading is tested
    // apart from the state machine.
    screen.parameters.assign(c.text.begin(), c.text.end());
    const TerminalScreen::Parameters p = screen.parseParameters();
    EXPECT_EQ(p.isPrivate, c.isPrivate);
    EXPECT_EQ(p.p0, c.p0);
    EXPECT_EQ(p.p1, c.p1);
    EXPECT_EQ(p.n, c.n);
    EXPECT_EQ(p.pieceCount, c.pieceCount);
}

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();

// A piece counts only if all of it is one optionally signed integer: "5-" and "2 " read as 0, yet
// in "3;4 " the first piece keeps its 3. A number too large for 64 bits also reads as 0 and does
// not saturate, while leading zeros don't count towards overflow. One leading '?' is taken as the
// private marker; a second spoils the number. Pieces after the second affect just the count.
const ParameterCase parameterCases[] = {
    {"", false, 0, 0, 1, 1},
    {"5", false, 5, 0, 5, 1},
    {"1;", false, 1, 0, 1, 2},
    {";5", false, 0, 5, 1, 2},
    {"1;2;3", false, 1, 2, 1, 3},
    {"0;0", false, 0, 0, 1, 2},
    {"65536", false, 65536, 0, 65535, 1},
    {"9223372036854775807", false, int64Max, 0, 65535, 1},
    {"9223372036854775808", false, 0, 0, 1, 1},
    {"-9223372036854775808", false, int64Min, 0, 1, 1},
    {"-9223372036854775809", false, 0, 0, 1, 1},
    {"99999999999999999999;99999999999999999999", false, 0, 0, 1, 2},
    {"+5", false, 5, 0, 5, 1},
    {"-5", false, -5, 0, 1, 1},
    {"--5", false, 0, 0, 1, 1},
    {"5-", false, 0, 0, 1, 1},
    {"+", false, 0, 0, 1, 1},
    {"?25", true, 25, 0, 25, 1},
    {"?", true, 0, 0, 1, 1},
    {"??1", true, 0, 0, 1, 1},
    {">1", false, 0, 0, 1, 1},
    {"1:2", false, 0, 0, 1, 1},
    {"2 ", false, 0, 0, 1, 1},
    {"3;4 ", false, 3, 0, 3, 2},
    {";", false, 0, 0, 1, 2},
    {";;", false, 0, 0, 1, 3},
    {"1;2;3;4;", false, 1, 2, 1, 5},
    {"5;;7", false, 5, 0, 5, 3},
    {"12;-3", false, 12, -3, 12, 2},
    {"5;6:1", false, 5, 0, 5, 2},
    {"5;+7;x", false, 5, 7, 5, 3},
    {"x;7", false, 0, 7, 1, 2},
    {"0005", false, 5, 0, 5, 1},
    {"-", false, 0, 0, 1, 1},
    {"-;2", false, 0, 2, 1, 2},
    {"999999999999999999;1", false, 999999999999999999, 1, 65535, 2},
    {"1000000000000000000;-1000000000000000000", false, 1000000000000000000, -1000000000000000000,
     65535, 2},
    {"00000000000000000001", false, 1, 0, 1, 1},
    {"1;99999999999999999999", false, 1, 0, 1, 2},
};
INSTANTIATE_TEST_SUITE_P(Core, Parameters, testing::ValuesIn(parameterCases));

// The values are read in one pass; splitting the text into pieces and reading each piece on its
// own, as the mode setter and the rendition do, must give the same, whatever the bytes: signs,
// colons, intermediates and numbers around the length where overflow becomes possible.
TEST(ParameterEdges, OnePassAgreesWithPieceByPiece) {
    // The semicolon appears three times among 18 characters, so about one draw in six starts a new
    // piece.
    const std::string_view alphabet = "0123456789;;;+-: >";
    // The fixed seed makes a failure repeatable.
    std::mt19937 random(7);
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        // Counts the rounds, not the characters: a round adds one character and sometimes a run of
        // 17 to 20 digits before it.
        const std::size_t length = random() % 48;
        for (std::size_t c = 0; c < length; ++c) {
            // Long runs of digits now and then, so that 18, 19 and 20 digits all occur.
            if (random() % 16 == 0)
                text.append(17 + random() % 4, static_cast<char>('1' + random() % 9));
            text += alphabet[random() % alphabet.size()];
        }
        PieceReader pieces(text);
        // Taken before any piece is drawn, so that it covers the whole text.
        const std::size_t count = pieces.remaining();
        // Dereferenced unchecked because even empty text yields one empty piece.
        const std::int64_t first = readInteger(*pieces.next()).value_or(0);
        const auto second = pieces.next();
        const TerminalScreen::Parameters p = TerminalScreen::parseParameters(text);
        ASSERT_EQ(p.pieceCount, count) << text;
        ASSERT_EQ(p.p0, first) << text;
        ASSERT_EQ(p.p1, second ? readInteger(*second).value_or(0) : 0) << text;
    }
}

// The word-wise reading of short parameter texts takes only texts it reads exactly as the one
// pass does, whatever bytes follow the text in the chunk, and takes every text of one or two
// pieces of at most four digits. Its limits are in the table; random texts from the alphabet
// above cover the rest.
LeadingValues shortValuesOf(std::string_view text, std::uint32_t seed, bool& taken) {
    std::mt19937 random(seed);
    std::string chunk(text);
    // The final byte directly follows the parameters, as it does in a real sequence. Random bytes
    // then fill the chunk to 24, so a reader that let them into its result would disagree for some
    // seed.
    chunk += 'H';
    while (chunk.size() < 24) chunk += static_cast<char>(random() % 256);
    // Starting values that no accepted text can produce: such a text has no sign and at least one
    // piece. A field left unwritten therefore fails the comparison.
    LeadingValues values{-1, -1, 0};
    taken = readShortValues(chunk.data(), text.size(), values);
    return values;
}

// A refused text passes without a check, so this can't notice a reader that refuses too much. The
// `taken` column of the table below pins that. The assertions leave this function only, not the
// calling test.
void expectShortValuesAgree(std::string_view text, std::uint32_t seed) {
    bool taken = false;
    const LeadingValues values = shortValuesOf(text, seed, taken);
    if (!taken) return;
    const LeadingValues expected = readLeadingValues(text);
    ASSERT_EQ(values.first, expected.first) << text;
    ASSERT_EQ(values.second, expected.second) << text;
    ASSERT_EQ(values.pieces, expected.pieces) << text;
}

TEST(ParameterEdges, ShortValuesAgreeWithOnePass) {
    struct Case {
        std::string_view text;
        bool taken;
    };
    // The limit is on the digits of a piece, not its value: "0005" is taken and "00001" is not.
    // Empty pieces are allowed, but a second semicolon is refused even when nothing follows it.
    const Case cases[] = {
        {"", true},           {"7", true},          {"9999", true},   {"0005", true},
        {"10000", false},     {"00001", false},     {";", true},      {"1;", true},
        {";1", true},         {"9999;9999", true},  {"12;345", true}, {"1;10000", false},
        {"10000;1", false},   {"1;2;3", false},     {";;", false},    {"1;2;", false},
        {"?25", false},       {"+5", false},        {"-5", false},    {"5:1", false},
        {"1;5:1", false},     {"2 ", false},        {"1;2 ", false},  {">1", false},
        {"123456789", false}, {"1;2345678", false},
    };
    for (const Case& c : cases) {
        // Eight seeds put eight different fillers behind the same text.
        for (std::uint32_t seed = 1; seed <= 8; ++seed) {
            bool taken = false;
            shortValuesOf(c.text, seed, taken);
            ASSERT_EQ(taken, c.taken) << '"' << c.text << '"';
            expectShortValuesAgree(c.text, seed);
        }
    }
    // Half the texts of digits and ';' alone, nearly all of them short enough to be taken.
    const std::string_view alphabets[] = {"0123456789;;;+-: >?", "0123456789;"};
    std::mt19937 random(11);
    for (int i = 0; i < 50000; ++i) {
        const std::string_view alphabet = alphabets[i % 2];
        std::string text;
        // The longest text that can be taken is "9999;9999", nine characters, which is also the
        // greatest length drawn from the digits-only alphabet. The mixed alphabet goes up to 15
        // and so also covers texts that are too long.
        const std::size_t length = random() % (i % 2 == 0 ? 16 : 10);
        for (std::size_t c = 0; c < length; ++c) text += alphabet[random() % alphabet.size()];
        expectShortValuesAgree(text, static_cast<std::uint32_t>(i));
    }
}

// The same values through the parser: huge and signed counts move the cursor within the grid.
TEST(ParameterEdges, CountsAreLimitedAndNeverOverflow) {
    struct Case {
        std::string_view input;
        Position cursor;
    };
    // A number beyond 64 bits reads as 0 and so counts as 1: from row 2, ...808A moves up one row,
    // while ...807A is limited and stops at row 0. For H the smallest value must be limited before
    // the step from 1-based to 0-based, since subtracting 1 from it would overflow.
    const Case cases[] = {
        {"\\e[9223372036854775807A", {0, 4}},
        {"\\e[9223372036854775808A", {1, 4}},
        {"\\e[-9223372036854775808A", {1, 4}},
        {"\\e[9223372036854775807C", {2, 9}},
        {"\\e[-9223372036854775808C", {2, 5}},
        {"\\e[99999999999999999999;99999999999999999999H", {0, 0}},
        {"\\e[9223372036854775807;9223372036854775807H", {2, 9}},
        {"\\e[-9223372036854775808;-9223372036854775808H", {0, 0}},
        {"\\e[+2A", {0, 4}},
        {"\\e[--2A", {1, 4}},
        {"\\e[2-A", {1, 4}},
    };
    for (const Case& c : cases) {
        TerminalScreen screen = screenOfSize(10, 3);
        // Starts at row 2, column 4, so there is room to move up and to both sides.
        feedEscaped(screen, "\\e[3;5H");
        feedEscaped(screen, c.input);
        EXPECT_EQ(cursorOf(screen), c.cursor) << c.input;
    }
}

}  // namespace
}  // namespace plumvane
