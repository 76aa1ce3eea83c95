// Paste conversion as tables: line ends, bracketing, and end markers that must never survive.
#include "view/paste.h"

#include <gtest/gtest.h>

namespace plumvane {
namespace {

struct Case {
    const char* name;
    std::string text;
    bool bracketed;
    std::string bytes;
};

const std::string start = "\x1b[200~";
const std::string end = "\x1b[201~";

const Case cases[] = {
    {"line ends", "a\r\nb\nc", false, "a\rb\rc"},
    {"line ends bracketed", "a\r\nb\nc", true, start + "a\rb\rc" + end},
    {"lone cr stays", "a\rb", false, "a\rb"},
    {"cr cr lf", "a\r\r\nb", false, "a\r\rb"},
    {"lf cr", "a\n\rb", false, "a\r\rb"},
    {"trailing newline", "ls\n", false, "ls\r"},
    {"empty bracketed", "", true, start + end},
    {"marker kept when not bracketed", "x" + end + "y", false, "x" + end + "y"},
    {"marker stripped", "x" + end + "y", true, start + "xy" + end},
    {"nested marker", "\x1b[20" + end + "1~", true, start + end},
    {"many markers", end + end + "a" + end, true, start + "a" + end},
    {"incomplete marker kept", "\x1b[201", true, start + "\x1b[201" + end},
    {"start marker passes", start + "rm -rf" + "\n", true, start + start + "rm -rf\r" + end},
    // Control characters and the 8-bit C1 form of the marker are not filtered.
    {"controls pass", "\x03\x1a\x1c\x15\x04\x16", true, start + "\x03\x1a\x1c\x15\x04\x16" + end},
    {"c1 marker passes",
     "\xc2\x9b"
     "201~",
     true,
     start +
         "\xc2\x9b"
         "201~" +
         end},
    {"utf8 around marker", "\xc3\xa9" + end + "\xe2\x82\xac", true,
     start + "\xc3\xa9\xe2\x82\xac" + end},
    // A marker split by a line end is no marker; the line end still converts.
    {"marker split by newline", "\x1b[20\n1~", true, start + "\x1b[20\r1~" + end},
};

class PasteTest : public ::testing::TestWithParam<Case> {};

TEST_P(PasteTest, Bytes) {
    const Case& c = GetParam();
    EXPECT_EQ(pasteBytes(c.text, c.bracketed), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Table, PasteTest, ::testing::ValuesIn(cases), [](const auto& info) {
    std::string s = info.param.name;
    for (char& ch : s)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return s;
});

TEST(StripPasteEndMarker, IdentityOnCleanText) {
    const std::string texts[] = {
        "", "plain", "\x1b[200~", "\x1b[201", "\xf0\x9f\x98\x80 emoji", "\x1b[A\x1b[201;2~"};
    for (const std::string& t : texts) EXPECT_EQ(stripPasteEndMarker(t), t);
}

TEST(ValidUtf8, ReplacesEachMaximalInvalidPart) {
    struct {
        std::string in, out;
    } cases[] = {
        {"ok \xc3\xa9", "ok \xc3\xa9"},
        {"\xff", "\xef\xbf\xbd"},
        {"a\xc3", "a\xef\xbf\xbd"},                // truncated at the end
        {"\xe2\x82x", "\xef\xbf\xbdx"},            // broken three-byte sequence: one U+FFFD
        {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},  // overlong: two invalid bytes
        {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},                  // surrogate
        {"\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // > U+10FFFF
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
    };
    for (const auto& c : cases) EXPECT_EQ(validUtf8(c.in), c.out) << c.in;
    // The marker is removed from the bytes before decoding, so a character that it split comes
    // out whole; what stays broken becomes U+FFFD.
    EXPECT_EQ(stripPasteEndMarker("\xe2\x82\x1b[201~\xac"), "\xe2\x82\xac");
    EXPECT_EQ(stripPasteEndMarker("\xe2\x1b[201~\xac"), "\xef\xbf\xbd");
}

}  // namespace
}  // namespace plumvane
