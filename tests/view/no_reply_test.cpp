// The terminal never answers the host: queries, reports and control strings that other terminals
// reply to reach the screen through the real output path and the shell receives nothing. Mouse
// modes alone send nothing either: reports need the user's events.
#include <gtest/gtest.h>

#include "tests/view/view_harness.h"

namespace plumvane::testing {
namespace {

const char* const queries[] = {
    "\x1b[c",
    "\x1b[>c",
    "\x1b[=c",
    "\x1b[5n",
    "\x1b[6n",
    "\x1b[?6n",
    "\x05",
    "\x1bZ",
    "\x1b[21t",
    "\x1b[18t",
    "\x1b[14t",
    "\x1b[8;100000;100000t",
    "\x1b[?1$p",
    "\x1b[>0q",
    "\x1bP+q544e\x1b\\",
    "\x1bP$qm\x1b\\",
    "\x1bP$q\ntext\n\x1b\\",
    "\x1b]50;?\x07",
    "\x1b]52;c;?\x07",
    "\x1b]52;c;aGk=\x07",
    "\x1b]10;?\x07",
    "\x1b]11;?\x07",
    "\x1b]4;1;?\x07",
    "\x1b]0;\rcmd\r\x1b\\\x1b[21t",
    "\x1b]9;9;x\x1b\\",
    "\x1b_Gi=1,t=f;x\x1b\\",
    "\x1b]99;;x\x1b\\",
    "\x1bGQ",
    "\x1bPq#0;2;0;0;0~\x1b\\",
    "\x1b]8;;http://x\x1b\\t\x1b]8;;\x1b\\",
};

TEST(NoReply, QueriesAreNeverAnswered) {
    TestWindow::Options options;
    options.mouseInput = true;
    TestWindow window(options);
    for (const char* query : queries) {
        window.feed(query);
        EXPECT_EQ(window.takeReceived(), "") << query;
    }
    // Every mouse mode and encoding switched on, and output only: no report without an event.
    window.feed("\x1b[?9h\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h\x1b[?1h\x1b[?2004h");
    window.feed("some output\r\n");
    window.feed("\x1b[?1003l\x1b[?1000h");
    EXPECT_EQ(window.takeReceived(), "");
}

}  // namespace
}  // namespace plumvane::testing
