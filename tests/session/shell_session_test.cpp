// ShellSession with real children: construction, the login-shell conventions, the window size,
// hang-up and exit in every order, and the process hygiene a shell relies on.
#include "session/shell_session.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session/broken_pipe.h"
#include "session_harness.h"

namespace plumvane {
namespace {

using namespace std::chrono_literals;
using testing::fixture;
using testing::readFile;
using testing::runUntil;
using testing::startSession;
using testing::TempDir;

void settle(std::chrono::milliseconds time = 100ms) {
    runUntil([] { return false; }, time);
}

// Waits until the session has been freed, which happens only after its child was reaped.
void expectFreedAndReaped(std::weak_ptr<ShellSession> weak, pid_t pid) {
    EXPECT_TRUE(runUntil([&] { return weak.expired(); })) << "session still alive";
    EXPECT_FALSE(testing::processExists(pid)) << "child not reaped";
}

std::vector<std::string> reportValues(const std::string& text, const std::string& key) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(key + "=", 0) == 0) out.push_back(line.substr(key.size() + 1));
    }
    return out;
}

TEST(PosixError, UnknownCodesBecomeEIO) {
    EXPECT_EQ(PosixError::fromCode(ENOENT).code, ENOENT);
    EXPECT_EQ(PosixError::fromCode(0).code, EIO);
    EXPECT_EQ(PosixError::fromCode(-4).code, EIO);
    EXPECT_EQ(PosixError::fromCode(9999).code, EIO);
}

TEST(ShellSession, ConstructionFailureCarriesErrno) {
    // With no descriptor left, the pseudo-terminal cannot be opened. Only the creation runs in
    // that state: the application and the sanitizers' runtime need descriptors of their own.
    testing::ensureApplication();
    const int lowestFree = dup(0);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    rlimit old{};
    getrlimit(RLIMIT_NOFILE, &old);
    rlimit tight = old;
    tight.rlim_cur = static_cast<rlim_t>(lowestFree);
    bool called = false;
    ShellSession::OutputCallback output = [&](std::span<const std::uint8_t>) { called = true; };
    ShellSession::ExitCallback exit = [&] { called = true; };
    setrlimit(RLIMIT_NOFILE, &tight);
    auto created = ShellSession::create("/bin/sh", 80, 24, output, exit);
    setrlimit(RLIMIT_NOFILE, &old);
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().code, EMFILE);
    EXPECT_FALSE(called);
}

struct TitleCase {
    const char* shell;
    const char* title;
};

class ShellTitle : public ::testing::TestWithParam<TitleCase> {};

// A shell that cannot be started is not a construction failure: its child exits with 127 and
// the session ends like any other.
TEST_P(ShellTitle, IsTheFileNameAndAMissingShellEndsThroughTheExitCallback) {
    auto started = startSession(GetParam().shell);
    ASSERT_NE(started.session, nullptr);
    EXPECT_EQ(started.session->title(), GetParam().title);
    EXPECT_GT(started.session->pid(), 0);
    const pid_t pid = started.session->pid();
    std::weak_ptr<ShellSession> weak = started.session;
    started.session.reset();
    EXPECT_TRUE(runUntil([&] { return started.recorder->exits == 1; }));
    expectFreedAndReaped(weak, pid);
    EXPECT_EQ(started.recorder->exits, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         ShellTitle,
                         ::testing::Values(TitleCase{"/nonexistent/usr/local/bin/fish", "fish"},
                                           TitleCase{"/nonexistent/bin/zsh/", "zsh"},
                                           TitleCase{"nonexistent-shell", "nonexistent-shell"}));

// The probe under another name shows the login-shell argument zero; five other sessions are
// open meanwhile, and none of their descriptors may reach it.
TEST(ShellSession, ChildSeesLoginArgumentZeroTerminalEnvironmentAndNothingOfOtherSessions) {
    ignoreBrokenPipe();
    TempDir dir;
    std::filesystem::create_symlink(fixture("probe"), dir.file("fish"));
    std::vector<testing::Started> others;
    for (int i = 0; i < 5; ++i) others.push_back(startSession(fixture("noread")));

    auto probe = startSession(dir.file("fish"));
    ASSERT_NE(probe.session, nullptr);
    EXPECT_EQ(probe.session->title(), "fish");
    ASSERT_TRUE(
        runUntil([&] { return probe.recorder->text.find("end\r\n") != std::string::npos; }));
    const std::string& report = probe.recorder->text;
    EXPECT_EQ(reportValues(report, "argv0"), std::vector<std::string>{"-fish"});
    EXPECT_EQ(reportValues(report, "fd"), (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(reportValues(report, "SigIgn"), std::vector<std::string>{"0000000000000000"});
    const auto environment = reportValues(report, "env");
    ASSERT_GE(environment.size(), 2u);
    EXPECT_EQ(environment[environment.size() - 2], "TERM=xterm-256color");
    EXPECT_EQ(environment.back(), "COLORTERM=truecolor");
    probe.session->send("x");
    EXPECT_TRUE(runUntil([&] { return probe.recorder->exits == 1; }));

    for (auto& other : others) {
        const pid_t pid = other.session->pid();
        std::weak_ptr<ShellSession> weak = other.session;
        other.session->hangUp();
        other.session.reset();
        expectFreedAndReaped(weak, pid);
        EXPECT_EQ(other.recorder->exits, 0);
    }
}

TEST(ShellSession, ShellExitingOnItsOwnCallsTheExitCallbackOnceAndIsFreed) {
    TempDir dir;
    auto started = startSession(dir.script("quick", "echo bye; exit 0"));
    ASSERT_NE(started.session, nullptr);
    std::weak_ptr<ShellSession> weak = started.session;
    const pid_t pid = started.session->pid();
    ASSERT_TRUE(runUntil([&] { return started.recorder->exits == 1; }));
    EXPECT_FALSE(started.session->master().has_value());
    started.session->hangUp();  // after the exit: no signal to a pid that may be reused
    EXPECT_FALSE(started.session->hungUp());
    started.session.reset();
    expectFreedAndReaped(weak, pid);
    settle();
    EXPECT_EQ(started.recorder->exits, 1);
    EXPECT_FALSE(started.recorder->outputAfterExit);
}

// The other order: the terminal reaches end of file (EIO on Linux) well before the child exits.
// The session closes its side at once, costs nothing while it waits, and still reports the exit.
// Closing the controller side hangs the terminal up, so the child ignores SIGHUP to linger.
TEST(ShellSession, EndOfFileBeforeTheExitClosesTheTerminalAndTheExitStillComes) {
    TempDir dir;
    auto started = startSession(
        dir.script("closer", "trap '' HUP\necho closing\nexec 0<&- 1>&- 2>&-\nsleep 0.5"));
    ASSERT_NE(started.session, nullptr);
    ASSERT_TRUE(runUntil([&] { return !started.session->master().has_value(); }));
    EXPECT_EQ(started.recorder->exits, 0);
    EXPECT_NE(started.recorder->text.find("closing"), std::string::npos);
    started.session->send("dropped");
    EXPECT_EQ(started.session->queuedBytes(), 0u);
    const double cpu = testing::cpuWhileRunning(200ms);
    EXPECT_LT(cpu, 0.1) << "the closed terminal must not keep the loop busy";
    EXPECT_EQ(started.recorder->exits, 0);
    EXPECT_TRUE(runUntil([&] { return started.recorder->exits == 1; }));
    EXPECT_FALSE(started.recorder->outputAfterExit);
}

// A background job keeps the terminal open after the shell has gone; the session still ends
// when the shell exits, not when the job does.
TEST(ShellSession, ShellExitEndsTheSessionWhileABackgroundJobHoldsTheTerminal) {
    TempDir dir;
    auto started = startSession(dir.script("background", "sleep 3 &\nexit 0"));
    ASSERT_NE(started.session, nullptr);
    EXPECT_TRUE(runUntil([&] { return started.recorder->exits == 1; }, 2s));
    EXPECT_FALSE(started.session->master().has_value());
}

// The count of SIGHUPs is read back from the child, which survives them. The kernel adds one of
// its own when the terminal closes, so the count is only known to be at least one, and must
// not grow on the second hangUp.
TEST(ShellSession, HangUpTwiceSignalsOnceAndTheChildIsStillReapedWithoutExitCallback) {
    TempDir dir;
    const std::string counter = dir.file("hangups");
    auto started =
        startSession(dir.script("ignhup", "exec " + fixture("ignhup") + " 1 " + counter));
    ASSERT_NE(started.session, nullptr);
    ASSERT_TRUE(runUntil([&] { return readFile(counter) == "0\n"; }));
    const pid_t pid = started.session->pid();
    std::weak_ptr<ShellSession> weak = started.session;

    started.session->hangUp();
    EXPECT_TRUE(started.session->hungUp());
    EXPECT_FALSE(started.session->master().has_value());
    settle(200ms);
    const std::string afterFirst = readFile(counter);
    EXPECT_NE(afterFirst, "0\n");
    started.session->hangUp();
    settle(200ms);
    EXPECT_EQ(readFile(counter), afterFirst);

    EXPECT_TRUE(testing::processExists(pid)) << "the child ignores SIGHUP";
    started.session.reset();
    EXPECT_FALSE(weak.expired()) << "kept alive until the child is reaped";
    expectFreedAndReaped(weak, pid);
    EXPECT_EQ(started.recorder->exits, 0);
}

TEST(ShellSession, HangUpEndsAChildThatKeepsDefaultSignals) {
    auto started = startSession(fixture("noread"));
    ASSERT_NE(started.session, nullptr);
    const pid_t pid = started.session->pid();
    std::weak_ptr<ShellSession> weak = started.session;
    started.session->hangUp();
    started.session.reset();
    expectFreedAndReaped(weak, pid);
    settle();
    EXPECT_EQ(started.recorder->exits, 0);
}

// `stty size` prints "rows columns". Sizes are clamped at construction and on resize alike.
TEST(ShellSession, ResizeClampsAndReachesTheChild) {
    TempDir dir;
    auto started =
        startSession(dir.script("sizes", "while read -r line; do stty size; done"), 70000, -3);
    ASSERT_NE(started.session, nullptr);
    ShellSession& session = *started.session;
    auto expectSize = [&](const std::string& size) {
        const std::size_t before = started.recorder->text.size();
        session.send("\n");
        EXPECT_TRUE(runUntil([&] {
            return started.recorder->text.find(size + "\r\n", before) != std::string::npos;
        })) << "expected "
            << size << ", got: " << started.recorder->text.substr(before);
    };
    expectSize("0 65535");
    session.resize(200, 50);
    expectSize("50 200");
    session.resize(70000, 70000);
    expectSize("65535 65535");
    session.resize(-1, 1);
    expectSize("1 0");

    session.hangUp();
    session.resize(10, 10);  // no descriptor any more: nothing happens
    session.send("after close");
    EXPECT_EQ(session.queuedBytes(), 0u);
    EXPECT_FALSE(session.writeSourceResumed());
    std::weak_ptr<ShellSession> weak = started.session;
    const pid_t pid = session.pid();
    started.session.reset();
    expectFreedAndReaped(weak, pid);
}

TEST(ShellSession, EmptySendTouchesNothing) {
    auto started = startSession(fixture("noread"));
    ASSERT_NE(started.session, nullptr);
    started.session->send("");
    EXPECT_EQ(started.session->queuedBytes(), 0u);
    EXPECT_FALSE(started.session->writeSourceResumed());
    started.session->hangUp();
    std::weak_ptr<ShellSession> weak = started.session;
    const pid_t pid = started.session->pid();
    started.session.reset();
    expectFreedAndReaped(weak, pid);
}

// A child that exits with output unread and input still queued: the exit callback runs once,
// nothing is delivered after it, and the queue is gone.
TEST(ShellSession, ExitWithUnreadOutputAndQueuedInputEndsCleanly) {
    TempDir dir;
    auto flood = startSession(dir.script("flood", "exec " + fixture("flood") + " 1000000 exit"));
    auto noread = startSession(dir.script("noread", "exec " + fixture("noread") + " 0.3"));
    ASSERT_NE(flood.session, nullptr);
    ASSERT_NE(noread.session, nullptr);
    noread.session->send(std::string(1 << 20, 'q'));
    EXPECT_GT(noread.session->queuedBytes(), 0u);
    EXPECT_TRUE(noread.session->writeSourceResumed());

    EXPECT_TRUE(
        runUntil([&] { return flood.recorder->exits == 1 && noread.recorder->exits == 1; }));
    settle();
    EXPECT_EQ(flood.recorder->exits, 1);
    EXPECT_FALSE(flood.recorder->outputAfterExit);
    EXPECT_LE(flood.recorder->bytes, 1000000u);
    EXPECT_EQ(noread.recorder->exits, 1);
    EXPECT_EQ(noread.session->queuedBytes(), 0u);
}

}  // namespace
}  // namespace plumvane
