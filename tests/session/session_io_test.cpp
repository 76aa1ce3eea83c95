// Bytes through the pseudo-terminal in both directions under load: nothing lost, nothing
// reordered, no busy loop while the child does not read, the loop stays fair during a flood,
// and many sessions come and go without leaving descriptors or children behind.
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session/shell_session.h"
#include "session_harness.h"

namespace plumvane {
namespace {

using namespace std::chrono_literals;
using testing::cpuWhileRunning;
using testing::fixture;
using testing::readFile;
using testing::runUntil;
using testing::startSession;
using testing::TempDir;

// SIGALRM every millisecond with a handler installed without SA_RESTART: every blocking or
// slow call in this process may fail with EINTR meanwhile.
class InterruptStorm {
public:
    explicit InterruptStorm(bool on) : on_(on) {
        if (!on_) return;
        struct sigaction action {};
        action.sa_handler = [](int) {};
        sigaction(SIGALRM, &action, &old_);
        const itimerval every{{0, 1000}, {0, 1000}};
        setitimer(ITIMER_REAL, &every, nullptr);
    }
    ~InterruptStorm() {
        if (!on_) return;
        const itimerval off{};
        setitimer(ITIMER_REAL, &off, nullptr);
        sigaction(SIGALRM, &old_, nullptr);
    }

private:
    bool on_;
    struct sigaction old_ {};
};

void endAndWait(testing::Started& started) {
    const pid_t pid = started.session->pid();
    std::weak_ptr<ShellSession> weak = started.session;
    started.session->hangUp();
    started.session.reset();
    EXPECT_TRUE(runUntil([&] { return weak.expired(); }));
    EXPECT_FALSE(testing::processExists(pid));
}

struct FloodCase {
    const char* name;
    std::size_t bytes;
    bool interrupted;
};

void PrintTo(const FloodCase& c, std::ostream* out) { *out << c.name; }

class Output : public ::testing::TestWithParam<FloodCase> {};

TEST_P(Output, ArrivesCompleteAndInOrderInBoundedChunks) {
    const std::size_t total = GetParam().bytes;
    TempDir dir;
    InterruptStorm storm(GetParam().interrupted);
    auto started =
        startSession(dir.script("flood", "exec " + fixture("flood") + " " + std::to_string(total)));
    ASSERT_NE(started.session, nullptr);
    const testing::Recorder& seen = *started.recorder;
    ASSERT_TRUE(runUntil([&] { return seen.bytes >= total; }, 60s)) << seen.bytes;
    EXPECT_EQ(seen.bytes, total);
    EXPECT_EQ(seen.hash, testing::patternChecksum(total));
    EXPECT_GE(seen.smallestChunk, 1u);
    EXPECT_LE(seen.largestChunk, ShellSession::readChunkSize);

    started.session->send("x");  // lets the child exit
    EXPECT_TRUE(runUntil([&] { return seen.exits == 1; }));
    runUntil([] { return false; }, 50ms);
    EXPECT_EQ(seen.exits, 1);
    EXPECT_FALSE(seen.outputAfterExit);
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         Output,
                         ::testing::Values(FloodCase{"Flood50MB", 50'000'000, false},
                                           FloodCase{"Flood8MBWithEINTR", 8'000'000, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct InputCase {
    const char* name;
    std::size_t bytes;
    int sends;
    bool interrupted;
};

void PrintTo(const InputCase& c, std::ostream* out) { *out << c.name; }

class Input : public ::testing::TestWithParam<InputCase> {};

// The child reads nothing for a while, so the pseudo-terminal fills at once and the rest waits
// in the queue; later sends go behind what is still waiting. The child is in raw mode: every byte
// is data. It wants one byte more than the sends carry, so that the drained session can be seen
// idle.
TEST_P(Input, ToASlowReaderArrivesCompleteAndInOrder) {
    const auto [name, total, sends, interrupted] = GetParam();
    TempDir dir;
    const std::string sink = dir.file("sink");
    auto started =
        startSession(dir.script("rawsink", "exec " + fixture("rawsink") + " " + sink + " " +
                                               std::to_string(total + 1) + " 0.3"));
    ASSERT_NE(started.session, nullptr);
    ShellSession& session = *started.session;
    ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(sink); }));  // raw mode is set

    InterruptStorm storm(interrupted);
    const std::string bytes = testing::patternBytes(total);
    const std::size_t piece = total / static_cast<std::size_t>(sends);
    for (int i = 0; i < sends; ++i) {
        const std::size_t start = piece * static_cast<std::size_t>(i);
        const std::size_t length = i + 1 == sends ? total - start : piece;
        session.send(std::string_view(bytes).substr(start, length));
        EXPECT_TRUE(session.writeSourceResumed()) << "send " << i;
        EXPECT_GT(session.queuedBytes(), 0u) << "send " << i;
        // The next send comes once most of this one is written: it lands behind the rest and
        // lets the queue give back the written front.
        if (i + 1 < sends) runUntil([&] { return session.queuedBytes() < length / 3; }, 60s);
    }
    EXPECT_TRUE(runUntil([&] { return session.queuedBytes() == 0; }, 60s));
    EXPECT_FALSE(session.writeSourceResumed());
    EXPECT_LT(cpuWhileRunning(300ms), 0.1) << "a drained session must get no writable events";

    session.send("!");
    EXPECT_TRUE(runUntil([&] { return started.recorder->exits == 1; }, 60s));
    const std::string received = readFile(sink);
    EXPECT_EQ(received.size(), total + 1);
    EXPECT_TRUE(received == bytes + "!") << "content or order differs";
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         Input,
                         ::testing::Values(InputCase{"OneSendOf16MB", 16 << 20, 1, false},
                                           InputCase{"ThreeSendsOf8MB", 8 << 20, 3, false},
                                           InputCase{"ThreeSendsWithEINTR", 4 << 20, 3, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A child that neither reads nor dies of SIGHUP, with 16 MiB waiting: the full pseudo-terminal
// must not make the loop spin, before the hang-up (pending input) or after it (a hung-up
// controller side stays writable for ever).
TEST(Input, NonReadingChildCostsNoProcessorTimeBeforeOrAfterHangUp) {
    TempDir dir;
    auto started =
        startSession(dir.script("stubborn", "trap '' HUP\nexec " + fixture("noread") + " 1.5"));
    ASSERT_NE(started.session, nullptr);
    ShellSession& session = *started.session;
    runUntil([] { return false; }, 50ms);  // the trap is set
    session.send(std::string(16 << 20, 'p'));
    EXPECT_TRUE(session.writeSourceResumed());
    EXPECT_GT(session.queuedBytes(), 15u << 20);
    EXPECT_LT(cpuWhileRunning(500ms), 0.15);

    session.hangUp();
    EXPECT_EQ(session.queuedBytes(), 0u) << "nothing can be written any more";
    EXPECT_TRUE(testing::processExists(session.pid()));
    EXPECT_LT(cpuWhileRunning(500ms), 0.15);
    endAndWait(started);
    EXPECT_EQ(started.recorder->exits, 0);
}

// While a child floods, input still gets through: Ctrl-C reaches a `yes` started with SIGINT
// ignored by the parent, and timers run between chunks instead of after the flood.
TEST(Output, FloodLeavesTheLoopFairAndInputGetsThrough) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction old {};
    sigaction(SIGINT, &ignore, &old);
    TempDir dir;
    auto started = startSession(dir.script("yes", "exec yes"));
    sigaction(SIGINT, &old, nullptr);
    ASSERT_NE(started.session, nullptr);

    std::size_t ticks = 0, lastTick = 0, chunksSinceTick = 0, longestRun = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(0);
    started.recorder->watch = [&](std::span<const std::uint8_t>) {
        chunksSinceTick = ticks == lastTick ? chunksSinceTick + 1 : 1;
        lastTick = ticks;
        longestRun = std::max(longestRun, chunksSinceTick);
    };
    ASSERT_TRUE(runUntil([&] { return started.recorder->bytes > (4u << 20); }));
    EXPECT_LE(longestRun, 2u) << "chunks delivered back to back without the timer running";

    started.session->send("\x03");
    EXPECT_TRUE(runUntil([&] { return started.recorder->exits == 1; }, 5s));
}

// Sessions of every kind opened and ended: no descriptor, child or session is left behind.
TEST(Sessions, ComeAndGoWithoutLeavingAnythingBehind) {
    TempDir dir;
    const std::vector<std::string> shells = {
        dir.script("exit", "exit 0"),
        dir.file("missing"),
        dir.script("flood", "exec " + fixture("flood") + " 100000 exit"),
        fixture("noread"),
        dir.script("ignhup", "exec " + fixture("ignhup") + " 0.05"),
    };
    testing::ensureApplication();
    const int descriptors = testing::openDescriptorCount();
    std::mt19937 random(7);
    std::vector<std::weak_ptr<ShellSession>> sessions;
    for (int cycle = 0; cycle < 200; ++cycle) {
        auto started = startSession(shells[random() % shells.size()]);
        ASSERT_NE(started.session, nullptr) << started.error.description();
        sessions.push_back(started.session);
        if (random() % 2 == 0) started.session->send("some input\r");
        if (random() % 3 != 0) started.session->hangUp();
        if (started.session->title() == "noread") started.session->hangUp();
        if (cycle % 10 == 0) runUntil([] { return false; }, 5ms);
    }
    EXPECT_TRUE(runUntil(
        [&] {
            return std::all_of(sessions.begin(), sessions.end(),
                               [](const auto& weak) { return weak.expired(); });
        },
        30s));
    EXPECT_EQ(testing::openDescriptorCount(), descriptors);
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child was left unreaped";
    EXPECT_EQ(errno, ECHILD);
}

}  // namespace
}  // namespace plumvane
