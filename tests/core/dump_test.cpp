// The dump library: the escape notation, the row texts and the exact shape of the JSON dump that
// golden files and other tools rely on.
#include "tools/dumplib/screen_dump.h"

#include <gtest/gtest.h>

#include "tests/support/screen_helpers.h"
#include "tools/dumplib/json_text.h"
#include "tools/dumplib/unescape.h"

namespace plumvane {
namespace {

// Checks the dump library from its small conversions up to whole dumps: escapes to bytes, bytes to
// JSON strings, then screens to row texts, plain text and JSON. The screen tests build a small
// TerminalScreen, drive it with feedEscaped and compare exact strings, so even a changed line
// break or member order in the JSON fails. No state passes from one test to the next.
TEST(Unescape, EveryEscape) {
    // Expected values with a zero byte give their length, because a string_view made from the
    // literal alone would end at that byte.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"plain text", "plain text"},
        {"\\e\\a\\b\\t\\n\\v\\f\\r\\\\", "\x1b\a\b\t\n\v\f\r\\"},
        {"\\x00\\x7f\\xFF\\xc3\\xA9", std::string_view("\0\x7f\xff\xc3\xa9", 5)},
        {"\\u{41}\\u{e9}\\u{20AC}\\u{1f600}\\u{10ffff}", "A\u00e9\u20ac\U0001F600\U0010FFFF"},
        {"\\u{0}", std::string_view("\0", 1)},
        {"a\\\\e", "a\\e"},
        {"", ""},
    };
    for (const auto& [escaped, bytes] : cases) {
        const auto result = unescape(escaped);
        ASSERT_TRUE(result) << escaped;
        EXPECT_EQ(*result, bytes) << escaped;
    }
}

TEST(Unescape, MalformedEscapesAreRefusedWithAReason) {
    // The range cases sit at the edges: 110000 is one past the last code point, 10ffff, and d800
    // is the first surrogate.
    for (std::string_view bad : {"\\", "x\\q", "\\x", "\\x4", "\\xg0", "\\u41", "\\u{}",
                                 "\\u{110000}", "\\u{d800}", "\\u{41", "\\u{1234567}"}) {
        std::string error;
        EXPECT_EQ(unescape(bad, &error), std::nullopt) << bad;
        EXPECT_NE(error.find("malformed escape"), std::string::npos) << bad;
    }
}

TEST(JsonText, QuotesControlsAndReplacesBrokenUtf8) {
    std::string out;
    // Each broken byte gets its own replacement: ff gives one, and the cut-off e2 82 gives two.
    appendJsonString(out, std::string_view("a\"b\\c\n\x01\x7f\xc3\xa9\xff\xe2\x82", 13));
    EXPECT_EQ(out, "\"a\\\"b\\\\c\\n\\u0001\\u007f\u00e9\\ufffd\\ufffd\\ufffd\"");
}

TEST(ScreenDump, RowTextsTrimOnlyTrailingSpaces) {
    TerminalScreen screen = screenOfSize(8, 3);
    // The second row holds three spaces on a coloured background and still trims to nothing. In
    // the third, e2 82 is cut off by an escape and becomes one replacement character in column 0;
    // the é then lands in column 2, leaving a space between.
    feedEscaped(screen, " a  b\\r\\n\\e[41m   \\e[m\\r\\n\\xe2\\x82\\e[3G\\u{e9}");
    EXPECT_EQ(gridTexts(screen), (std::vector<std::string>{" a  b", "", "\xEF\xBF\xBD \u00e9"}));
}

TEST(ScreenDump, TextWithHistoryListsTheScrollbackFirst) {
    TerminalScreen screen = screenOfSize(3, 2);
    feedEscaped(screen, "one\\r\\ntwo\\r\\nsix\\r\\nten");
    EXPECT_EQ(dumpText(screen), "six\nten\n");
    EXPECT_EQ(dumpText(screen, true), "one\ntwo\nsix\nten\n");
}

// The whole JSON shape once, on a screen that uses every part of it: colours of all four kinds,
// an archived row, the saved primary screen, a mouse mode and a pending string.
TEST(ScreenDump, JsonShape) {
    TerminalScreen screen = screenOfSize(4, 2);
    // The "e" wraps after "abcd", and the line feed after "ef" scrolls "abcd" into the scrollback
    // with its wrap flag. The region 2;3 clamps to a single row on this two-row screen and is
    // ignored, so the bounds stay 0 and 1 and the cursor stays after "Xé". The last sequence is
    // left unterminated, which gives the "string" escape state.
    feedEscaped(screen,
                "ab\\e[31mc\\e[44md\\e[mef\\r\\n\\e[38;2;1;2;3mg\\e7\\e[?1049h\\e[?1000hX\\xc3\\xa9"
                "\\e[1;7m\\e[2;3r\\e]0;");
    // A style entry gives a start column, foreground and background, and holds until the next
    // entry: in "abcd", columns 0 and 1 are default, 2 has foreground 1, and 3 adds background 4.
    EXPECT_EQ(dumpJson(screen, true), R"json({
"columns":4,
"rows":2,
"cursor":{"row":0,"column":2,"wrapPending":false,"visible":true},
"savedCursor":null,
"scrollTop":0,
"scrollBottom":1,
"applicationCursorKeys":false,
"bracketedPaste":false,
"sgrMouse":false,
"bold":true,
"inverse":true,
"alternateScreen":true,
"mouseTracking":"button",
"foreground":"#010203",
"background":"bg",
"escape":"string",
"screenEpoch":1,
"historyCount":0,
"grid":[
  {"text":"Xé","width":4,"extent":2,"wrapped":false,"styles":[[0,"#010203","bg"],[2,"fg","bg"]],"cells":["X","é"," "," "]},
  {"text":"","width":4,"extent":0,"wrapped":false,"styles":[],"cells":[" "," "," "," "]}],
"normalScreen":{"grid":[
  {"text":"ef","width":4,"extent":2,"wrapped":false,"styles":[],"cells":["e","f"," "," "]},
  {"text":"g","width":4,"extent":1,"wrapped":false,"styles":[[0,"#010203","bg"],[1,"fg","bg"]],"cells":["g"," "," "," "]}],
 "cursor":{"row":1,"column":1,"wrapPending":false},"savedCursor":{"row":1,"column":1}},
"scrollback":[
  {"text":"abcd","width":4,"extent":4,"wrapped":true,"styles":[[2,1,"bg"],[3,1,4]],"isPlainASCII":false,"encoded":"61626364","cells":["a","b","c","d"]}],
"resizeTail":[]
}
)json");
}

}  // namespace
}  // namespace plumvane
