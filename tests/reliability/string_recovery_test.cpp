// A screen left in the middle of a string, a control sequence or a character by output that was
// cut off (a killed program, a binary file shown by cat) comes back to normal output: BEL ends
// any string, and the bytes `tput reset` writes bring back normal printing from every state, even
// though their full reset at the start is swallowed when a string is still open.
#include <string>

#include <gtest/gtest.h>

#include "core/terminal_screen.h"
#include "tests/support/invariants.h"
#include "tests/support/screen_helpers.h"

namespace plumvane {
namespace {

struct Stuck {
    const char* name;
    std::string bytes;  // escaped notation
};

void PrintTo(const Stuck& s, std::ostream* out) { *out << s.name; }

const Stuck openStrings[] = {
    {"open_title_string", "\\e]0;a title that never ends"},
    {"open_device_control_string", "\\eP1$r"},
    {"escape_x_inside_a_string", "\\e]0;t\\eX"},
    // A hyperlink whose terminator lost its backslash: the ESC is followed by a C0 control,
    // which leaves the string open.
    {"hyperlink_with_a_control_after_its_escape", "\\e]8;;http://x\\e\\x07text"},
    {"continuation_byte_that_looks_like_string_terminator", "\\e]0;\\xc3\\x9c"},
};

const Stuck otherStates[] = {
    {"half_control_sequence", "\\e[12;"},
    {"character_set_designation", "\\e("},
    {"pending_utf8", "\\xe2\\x82"},
    {"lone_escape", "\\e"},
};

// The last two cells printed are "ok": the cursor stands right after them.
void expectPrintedOk(const TerminalScreen& screen) {
    ASSERT_EQ(screen.escape, TerminalScreen::Escape::normal);
    ASSERT_GE(screen.column, 2);
    const Row& row = screen.cells[static_cast<std::size_t>(screen.row)];
    EXPECT_EQ(row[static_cast<std::size_t>(screen.column - 2)].text.view(), "o");
    EXPECT_EQ(row[static_cast<std::size_t>(screen.column - 1)].text.view(), "k");
    EXPECT_EQ(checkInvariants(screen), std::nullopt);
}

class StringRecovery : public ::testing::TestWithParam<Stuck> {};
class ResetRecovery : public ::testing::TestWithParam<Stuck> {};

TEST_P(StringRecovery, BellEndsAnOpenString) {
    const Stuck& s = GetParam();
    TerminalScreen screen = screenOfSize(40, 5);
    feedEscaped(screen, s.bytes);
    EXPECT_FALSE(feedEscaped(screen, "swallowed")) << "text inside a string printed";
    feedEscaped(screen, "\\aok");
    expectPrintedOk(screen);
}

TEST_P(ResetRecovery, TputResetBytesBringBackNormalOutput) {
    const Stuck& s = GetParam();
    TerminalScreen screen = screenOfSize(40, 5);
    feedEscaped(screen, s.bytes);
    // What `tput reset` writes for TERM=xterm-256color.
    feedEscaped(screen, "\\ec\\e]104\\a\\e[!p\\e[?3;4l\\e[4l\\e>ok");
    expectPrintedOk(screen);
}

const auto stateName = [](const auto& info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(Strings, StringRecovery, ::testing::ValuesIn(openStrings), stateName);
INSTANTIATE_TEST_SUITE_P(Strings, ResetRecovery, ::testing::ValuesIn(openStrings), stateName);
INSTANTIATE_TEST_SUITE_P(Others, ResetRecovery, ::testing::ValuesIn(otherStates), stateName);

}  // namespace
}  // namespace plumvane
