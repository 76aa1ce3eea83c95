// The event loop stays responsive whatever the child does: a 10 ms timer never waits 100 ms
// while a child floods the terminal (each chunk fed to a screen, as the view does) or refuses to
// read a 16 MiB paste; Ctrl-C reaches a flooding child within a second; and hanging up in the
// middle of a flood ends the session within a second, with no output after the hang-up.
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <iostream>
#include <memory>

#include <gtest/gtest.h>

#include "core/terminal_screen.h"
#include "session/shell_session.h"
#include "tests/session/session_harness.h"

namespace plumvane {
namespace {

using namespace std::chrono_literals;
using testing::fixture;
using testing::runUntil;
using testing::startSession;
using testing::TempDir;

// The longest wait between two ticks of a 10 ms timer, from its start until now.
class TimerGaps {
public:
    TimerGaps() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            longest_ = std::max(longest_, clock_.restart());
            ++ticks_;
        });
        clock_.start();
        timer_.start(10);
    }
    std::chrono::milliseconds longest() const {
        return std::chrono::milliseconds(std::max(longest_, clock_.elapsed()));
    }
    int ticks() const { return ticks_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
    int ticks_ = 0;
};

constexpr auto gapLimit = 100ms;

// Every chunk goes through a screen, as the view's receiveOutput does with its own.
void feedIntoScreen(testing::Started& started, TerminalScreen& screen) {
    started.recorder->watch = [&screen](std::span<const std::uint8_t> bytes) {
        screen.feed(bytes);
    };
}

// The parent ignores SIGINT while it starts the child, which must still get the default.
testing::Started startWithSigintIgnored(const std::string& shell) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction old {};
    sigaction(SIGINT, &ignore, &old);
    testing::Started started = startSession(shell);
    sigaction(SIGINT, &old, nullptr);
    return started;
}

TEST(Responsiveness, FloodKeepsTimerGapsShortAndCtrlCEndsItWithinASecond) {
    TempDir dir;
    auto started = startWithSigintIgnored(dir.script("yes", "exec yes"));
    ASSERT_NE(started.session, nullptr);
    TerminalScreen screen(80, 24);
    feedIntoScreen(started, screen);
    ASSERT_TRUE(runUntil([&] { return started.recorder->bytes > 0; }));

    TimerGaps gaps;
    runUntil([&] { return gaps.ticks() >= 200; }, 20s);  // two seconds of flood, 200 ticks
    EXPECT_GE(gaps.ticks(), 200);
    EXPECT_LT(gaps.longest(), gapLimit) << "the flood held the loop";
    EXPECT_GT(started.recorder->bytes, 1u << 20) << "the child was not flooding";
    std::cout << "flood: longest timer gap " << gaps.longest().count() << " ms, "
              << started.recorder->bytes / 1e6 << " MB delivered\n";

    QElapsedTimer interrupt;
    interrupt.start();
    started.session->send("\x03");
    ASSERT_TRUE(runUntil([&] { return started.recorder->exits == 1; }, 10s));
    EXPECT_LT(interrupt.elapsed(), 1000) << "Ctrl-C took " << interrupt.elapsed() << " ms";
    std::cout << "flood: Ctrl-C to exit in " << interrupt.elapsed() << " ms\n";
}

TEST(Responsiveness, ChildThatNeverReadsAPasteKeepsTimerGapsShort) {
    TempDir dir;
    auto started = startSession(dir.script("stubborn", "exec " + fixture("noread") + " 30"));
    ASSERT_NE(started.session, nullptr);
    ShellSession& session = *started.session;
    session.send(std::string(16 << 20, 'p'));
    ASSERT_TRUE(session.writeSourceResumed());

    TimerGaps gaps;
    runUntil([&] { return gaps.ticks() >= 100; }, 20s);
    EXPECT_GE(gaps.ticks(), 100);
    EXPECT_LT(gaps.longest(), gapLimit);
    EXPECT_GT(session.queuedBytes(), 15u << 20) << "the child read the paste after all";
    std::cout << "16 MiB paste to a non-reader: longest timer gap " << gaps.longest().count()
              << " ms\n";

    std::weak_ptr<ShellSession> weak = started.session;
    session.hangUp();
    EXPECT_EQ(session.queuedBytes(), 0u);
    started.session.reset();
    EXPECT_TRUE(runUntil([&] { return weak.expired(); }, 10s));
}

TEST(Responsiveness, HangingUpMidFloodEndsTheSessionWithinASecond) {
    TempDir dir;
    auto started = startSession(dir.script("flood", "exec " + fixture("flood") + " 200000000"));
    ASSERT_NE(started.session, nullptr);
    TerminalScreen screen(80, 24);
    feedIntoScreen(started, screen);
    ASSERT_TRUE(runUntil([&] { return started.recorder->bytes > (4u << 20); }, 30s));

    const pid_t pid = started.session->pid();
    std::weak_ptr<ShellSession> weak = started.session;
    QElapsedTimer closing;
    closing.start();
    started.session->hangUp();
    const std::size_t deliveredAtHangUp = started.recorder->bytes;
    started.session.reset();
    ASSERT_TRUE(runUntil([&] { return weak.expired(); }, 10s));
    EXPECT_LT(closing.elapsed(), 1000) << "the session ended " << closing.elapsed() << " ms later";
    std::cout << "hang-up mid-flood: session ended " << closing.elapsed() << " ms later\n";
    EXPECT_EQ(started.recorder->bytes, deliveredAtHangUp) << "output arrived after the hang-up";
    EXPECT_EQ(started.recorder->exits, 0);
    EXPECT_FALSE(testing::processExists(pid));
}

}  // namespace
}  // namespace plumvane
