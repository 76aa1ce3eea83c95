// Hostile and broken input: random bytes, oversized control sequences, endless strings and mode
// storms. The screen must keep its invariants, stay usable afterwards, and not grow memory for
// input it only swallows.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/support/heap_counter.h"
#include "tests/support/invariants.h"
#include "tests/support/screen_helpers.h"
#include "tools/dumplib/screen_dump.h"

namespace plumvane {
namespace {

// Feeds `stream` in chunks of random size, checking the invariants after each.
void feedCheckingInvariants(TerminalScreen& screen, std::string_view stream, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> size(1, 4096);
    std::int64_t epoch = screen.screenEpoch;
    for (std::size_t at = 0; at < stream.size();) {
        const std::size_t n = std::min(size(random), stream.size() - at);
        screen.feed(stream.substr(at, n));
        at += n;
        const auto broken = checkInvariants(screen, epoch);
        ASSERT_EQ(broken, std::nullopt) << "after byte " << at;
        epoch = screen.screenEpoch;
    }
}

// The screen still works: a reset and a line of text show as expected.
void expectUsable(TerminalScreen& screen) {
    feedEscaped(screen, "\\ec\\e[?1049lok");
    EXPECT_EQ(rowTexts(screen)[0], "ok") << dumpText(screen);
    EXPECT_EQ(checkInvariants(screen), std::nullopt);
}

TEST(BadInput, UniformRandomBytes) {
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> byte(0, 255);
        std::string stream(256 * 1024, '\0');
        for (char& c : stream) c = static_cast<char>(byte(random));
        TerminalScreen screen = screenOfSize(seed * 17, seed * 5);
        feedCheckingInvariants(screen, stream, seed);
        expectUsable(screen);
    }
}

// Random bytes drawn mostly from the ones that make up sequences, so that long, odd and
// nested sequences come up often.
TEST(BadInput, RandomSequenceBytes) {
    const std::string_view alphabet =
        "\x1b\x1b\x1b[[[;;;::?>?0123456789ABCDEFGHJKLMPSTXdfhlmnrsu@`\a\r\n\b\t\x18\x7f"
        "]P^_\\()78cDEMx \xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\x80\xff";
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
        std::string stream(256 * 1024, '\0');
        for (char& c : stream) c = alphabet[pick(random)];
        TerminalScreen screen = screenOfSize(seed * 11, seed * 3);
        feedCheckingInvariants(screen, stream, seed);
        expectUsable(screen);
    }
}

TEST(BadInput, TenThousandParameters) {
    std::string many;
    for (int i = 0; i < 10000; ++i) many += "1;";
    const std::string streams[] = {
        "\x1b[" + many + "m",
        "\x1b[" + many + "H",
        "\x1b[?" + many + "h",
        "\x1b[38:2:" + std::string(150, ':') + "m",
        "\x1b[" + std::string(100000, '9') + "A",
    };
    for (const std::string& stream : streams) {
        TerminalScreen screen = screenOfSize(80, 24);
        screen.feed(stream);
        EXPECT_LE(screen.parameters.size(), TerminalScreen::maxParameterBytes);
        EXPECT_EQ(screen.escape, TerminalScreen::Escape::normal);
        EXPECT_EQ(checkInvariants(screen), std::nullopt);
        expectUsable(screen);
    }
}

// A string nobody ends swallows everything, and must not keep what it swallows.
TEST(BadInput, TenMegabyteStringsKeepNoMemory) {
    const std::string_view openers[] = {"\\e]0;", "\\eP", "\\e_", "\\e^", "\\e]0;\\eX"};
    const std::string chunk(64 * 1024, 'x');
    for (std::string_view opener : openers) {
        TerminalScreen screen = screenOfSize(80, 24);
        feedEscaped(screen, "before");
        feedEscaped(screen, opener);
        const std::int64_t baseline = liveHeapBytes();
        for (int i = 0; i < 160; ++i) {  // 10 MiB
            EXPECT_FALSE(screen.feed(chunk));
            ASSERT_LE(liveHeapBytes() - baseline, 0) << opener << " after chunk " << i;
        }
        EXPECT_EQ(screen.escape, TerminalScreen::Escape::string);
        EXPECT_TRUE(feedEscaped(screen, "\\a after"));
        EXPECT_EQ(rowTexts(screen)[0], "before after") << opener;
    }
}

TEST(BadInput, ModeStormsKeepMemoryFlat) {
    struct Storm {
        std::string_view name;
        std::string_view first;  // once, before the storm
        std::string_view repeated;
        std::int64_t epochPerRepeat;
    };
    const Storm storms[] = {
        {"enter_alternate_screen", "\\e[?1049h", "\\e[?1049h", 0},
        {"switch_screens", "\\e[?1049h\\e[?1049l", "\\e[?1049hx\\e[?1049l", 2},
        {"full_reset", "\\ec", "\\ec", 1},
        {"clear_screen", "\\e[2J", "\\e[2J\\e[J\\e[1J\\e[K", 0},
    };
    for (const Storm& storm : storms) {
        TerminalScreen screen = screenOfSize(300, 100);
        feedEscaped(screen, "some text\\r\\n");
        feedEscaped(screen, storm.first);
        const std::string repeated = bytesOf(storm.repeated);
        std::string block;
        for (int i = 0; i < 1000; ++i) block += repeated;
        const std::int64_t baseline = liveHeapBytes();
        const std::int64_t epoch = screen.screenEpoch;
        for (int i = 0; i < 20; ++i) screen.feed(block);
        EXPECT_LE(liveHeapBytes() - baseline, 0) << storm.name;
        EXPECT_EQ(screen.screenEpoch - epoch, storm.epochPerRepeat * 20'000) << storm.name;
        EXPECT_TRUE(screen.scrollback.empty()) << storm.name;
        EXPECT_EQ(checkInvariants(screen), std::nullopt) << storm.name;
    }
}

}  // namespace
}  // namespace plumvane
