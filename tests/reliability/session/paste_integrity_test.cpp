// An 8 MiB paste through the paste conversion and the session to a slow raw-mode reader arrives
// byte for byte: line ends as carriage returns, each paste bracketed, every end marker inside the
// text removed, and three pastes queued behind each other while the terminal is full kept in
// order.
#include <filesystem>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "session/shell_session.h"
#include "tests/session/session_harness.h"
#include "view/paste.h"

namespace plumvane {
namespace {

using namespace std::chrono_literals;

// Printable text in lines of up to 200 characters with both line-end styles, and now and then
// an end marker, or one split by a line end, that a hostile clipboard would carry.
std::string clipboardText(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < size) {
        const std::size_t length = random() % 200;
        for (std::size_t i = 0; i < length; ++i) text += static_cast<char>(' ' + random() % 95);
        switch (random() % 16) {
            case 0: text += "\x1b[201~"; break;
            case 1: text += "\x1b[20\n1~"; break;
            case 2: text += "\r\n"; break;
            default: text += "\n"; break;
        }
    }
    return text;
}

TEST(PasteIntegrity, EightMebibytesInThreePastesArriveExactlyAsConverted) {
    testing::TempDir dir;
    std::string expected;
    std::string pastes[3];
    for (unsigned i = 0; i < 3; ++i) {
        pastes[i] = pasteBytes(clipboardText((8u << 20) / 3, i + 1), true);
        expected += pastes[i];
    }
    // Only the last marker of each paste is left: the one the bracketing added.
    for (const std::string& paste : pastes)
        ASSERT_EQ(paste.find(pasteEndMarker), paste.size() - pasteEndMarker.size());
    ASSERT_EQ(expected.find('\n'), std::string::npos);

    const std::string sink = dir.file("sink");
    auto started = testing::startSession(
        dir.script("rawsink", "exec " + testing::fixture("rawsink") + " " + sink + " " +
                                  std::to_string(expected.size()) + " 0.3"));
    ASSERT_NE(started.session, nullptr);
    ASSERT_TRUE(testing::runUntil([&] { return std::filesystem::exists(sink); }));  // raw mode
    for (const std::string& paste : pastes) started.session->send(paste);
    EXPECT_TRUE(started.session->writeSourceResumed()) << "the terminal never filled up";

    ASSERT_TRUE(testing::runUntil([&] { return started.recorder->exits == 1; }, 60s));
    const std::string received = testing::readFile(sink);
    ASSERT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected) << "content or order differs";
}

}  // namespace
}  // namespace plumvane
