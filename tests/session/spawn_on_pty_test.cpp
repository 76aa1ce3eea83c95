// spawnOnPty against real children: the probe fixture reports what it was started with.
#include "session/spawn_on_pty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session_harness.h"

namespace plumvane {
namespace {

using testing::fixture;
using testing::TempDir;

// The order counts, because the tests compare whole vectors: TERM has to come before COLORTERM at
// the end of the child's environment.
const std::vector<std::string> forced = {"TERM=xterm-256color", "COLORTERM=truecolor"};

// Copies the entries up to the null pointer that ends the array, so the array itself must not be
// null. The copies stay valid after the caller frees the array.
std::vector<std::string> strings(char** array) {
    std::vector<std::string> out;
    for (std::size_t i = 0; array[i] != nullptr; ++i) out.emplace_back(array[i]);
    return out;
}

// Works on its own copy of the list: {"A=1"} becomes "A=1", "TERM=xterm-256color",
// "COLORTERM=truecolor".
std::vector<std::string> withForced(std::vector<std::string> entries) {
    entries.insert(entries.end(), forced.begin(), forced.end());
    return entries;
}

// One row of the table: the entries given to childEnvironment and those expected back. The name
// becomes part of the test's name, so it must be unique and free of spaces.
struct EnvironmentCase {
    const char* name;
    std::vector<std::string> parent;
    std::vector<std::string> child;
};

class ChildEnvironment : public ::testing::TestWithParam<EnvironmentCase> {};

TEST_P(ChildEnvironment, KeepsInheritedEntriesInOrderAndForcesTheTerminalOnesLast) {
    // A copy, because the parameter is const while the array needs char pointers. The strings must
    // not change or go away once the array points into them.
    std::vector<std::string> parent = GetParam().parent;
    std::vector<char*> array;
    for (auto& entry : parent) array.push_back(entry.data());
    array.push_back(nullptr);
    char** envp = childEnvironment(array.data());
    ASSERT_NE(envp, nullptr);
    EXPECT_EQ(strings(envp), GetParam().child);
    // Freeing the array is the whole cleanup; the entries are not freed one by one.
    std::free(envp);
}

// The equals sign belongs to the match: "TERM=" is dropped even with no value and however often
// TERM occurs, while "TERMINFO=/x" and a bare "TERM" are kept.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    ChildEnvironment,
    ::testing::Values(
        EnvironmentCase{
            "NoTerminalEntries", {"A=1", "PATH=/bin"}, withForced({"A=1", "PATH=/bin"})},
        EnvironmentCase{"OtherValuesDropped",
                        {"TERM=vt100", "A=1", "COLORTERM=24bit", "TERM=dumb", "TERM="},
                        withForced({"A=1"})},
        EnvironmentCase{
            "PrefixRulesOnly",
            {"TERM_PROGRAM=x", "TERMINFO=/x", "COLORTERM_X=1", "TERM", "XTERM=1"},
            withForced({"TERM_PROGRAM=x", "TERMINFO=/x", "COLORTERM_X=1", "TERM", "XTERM=1"})},
        EnvironmentCase{"Empty", {}, forced}),
    [](const auto& info) { return std::string(info.param.name); });

// Differs from the Empty case above, which passes a real array holding just the null terminator.
TEST(ChildEnvironmentOfNoEnvironment, IsTheTwoForcedEntries) {
    char** envp = childEnvironment(nullptr);  // what clearenv() leaves in environ
    ASSERT_NE(envp, nullptr);
    EXPECT_EQ(strings(envp), forced);
    std::free(envp);
}

// What the probe reported: key -> values in order.
using Report = std::multimap<std::string, std::string>;

// A multimap keeps entries with equal keys in insertion order, so repeated keys such as "env" and
// "fd" come back in the order the probe wrote them.
std::vector<std::string> values(const Report& report, const std::string& key) {
    std::vector<std::string> out;
    auto [first, last] = report.equal_range(key);
    for (auto it = first; it != last; ++it) out.push_back(it->second);
    return out;
}

// Reads the probe's report from the controller side, lets the probe exit, reaps it.
Report collectReport(int pid, int master) {
    // The terminal turns the probe's newline into "\r\n", hence the marker below. Searching all
    // the text so far also finds a marker that was split over two reads.
    std::string text;
    while (text.find("end\r\n") == std::string::npos) {
        pollfd watch{master, POLLIN, 0};
        // The ten seconds apply to each wait, not to the whole report. On a timeout the loop ends
        // and the lines received so far are still parsed.
        if (poll(&watch, 1, 10000) <= 0) break;
        char buffer[4096];
        const ssize_t n = read(master, buffer, sizeof buffer);
        // The controller side is non-blocking, so a read with nothing ready goes back to poll.
        if (n < 0 && errno == EAGAIN) continue;
        // Linux reports EIO here once the child's side of the terminal is closed, which counts as
        // the end of the report.
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    (void)write(master, "x", 1);
    // The child is reaped before the controller side is closed. Closing it first would hang up the
    // terminal and could end the probe with SIGHUP.
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    close(master);
    Report report;
    std::size_t start = 0;
    // Splits at the first equals sign only: "env=TERM=xterm-256color" gives key "env" and value
    // "TERM=xterm-256color". Lines without one are skipped.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto equals = line.find('=');
        if (equals != std::string::npos)
            report.emplace(line.substr(0, equals), line.substr(equals + 1));
    }
    return report;
}

// On a failed spawn the empty report makes the caller's comparisons fail. Going on with -1 would
// make waitpid wait for any child of the test program.
Report runProbe(const char* argv0, std::uint16_t columns = 80, std::uint16_t rows = 24) {
    int master = -1;
    const std::string probe = fixture("probe");
    const int pid = spawnOnPty(probe.c_str(), argv0, master, columns, rows);
    EXPECT_GT(pid, 0) << std::strerror(errno);
    if (pid <= 0) return {};
    return collectReport(pid, master);
}

// Restores a piece of process state when the test ends.
class EnvironmentVariable {
public:
    // The old value is copied before the change, since setenv may invalidate the pointer from
    // getenv. The name is kept as a pointer and must outlive the object.
    EnvironmentVariable(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        set(value);
    }
    ~EnvironmentVariable() { set(old_); }

private:
    // No value removes the variable, while an empty string sets it to empty. The HOME cases below
    // need both states.
    void set(const std::optional<std::string>& value) {
        if (value) {
            setenv(name_, value->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    const char* name_;
    std::optional<std::string> old_;
};

// The expectation is built from environ after both variables are set, so it describes the
// environment the child starts from. The changed TERM is replaced and TERM_PROGRAM is passed on.
TEST(SpawnOnPty, ChildGetsOneArgumentAndTheTerminalEnvironment) {
    EnvironmentVariable term("TERM", "vt100");
    EnvironmentVariable program("TERM_PROGRAM", "x");
    char** expected = childEnvironment(environ);
    ASSERT_NE(expected, nullptr);
    const std::vector<std::string> expectedEnvironment = strings(expected);
    std::free(expected);

    const Report report = runProbe("-probe");
    EXPECT_EQ(values(report, "argc"), std::vector<std::string>{"1"});
    EXPECT_EQ(values(report, "argv0"), std::vector<std::string>{"-probe"});
    std::vector<std::string> environment;
    for (const auto& entry : values(report, "env")) environment.push_back(entry);
    EXPECT_EQ(environment, expectedEnvironment);
}

// The C library will not ignore or block the two real-time signals it reserves for itself, but a
// parent can inherit them that way from whatever started it; only the kernel calls change them.
class ReservedSignalsIgnoredAndBlocked {
public:
    ReservedSignalsIgnoredAndBlocked() {
        const KernelAction ignore{SIG_IGN, 0, nullptr, 0};
        for (int i = 0; i < 2; ++i) rawAction(reserved[i], &ignore, &old_[i]);
        // Signal n is bit n - 1 of the mask, so 32 and 33 give bits 31 and 32, or 0x180000000. The
        // constants must be unsigned long, as the second shift does not fit in 32 bits.
        const unsigned long both = (1ul << (reserved[0] - 1)) | (1ul << (reserved[1] - 1));
        syscall(SYS_rt_sigprocmask, SIG_BLOCK, &both, &oldMask_, sizeof(unsigned long));
    }
    // The mask goes back first: a signal that became pending meanwhile is then discarded, because
    // it is still ignored at that moment.
    ~ReservedSignalsIgnoredAndBlocked() {
        syscall(SYS_rt_sigprocmask, SIG_SETMASK, &oldMask_, nullptr, sizeof(unsigned long));
        for (int i = 0; i < 2; ++i) rawAction(reserved[i], &old_[i], nullptr);
    }

private:
    // Handed to the kernel as it is, so the fields follow the kernel's x86-64 order and not that
    // of the library's struct sigaction. Reordering them would break rawAction.
    struct KernelAction {
        void (*handler)(int);
        unsigned long flags;
        void (*restorer)();
        unsigned long mask;
    };
    static constexpr int reserved[2] = {32, 33};
    // The last argument is the size of the signal mask, which the kernel compares with its own and
    // rejects if it differs.
    static void rawAction(int signal, const KernelAction* action, KernelAction* old) {
        syscall(SYS_rt_sigaction, signal, action, old, sizeof(unsigned long));
    }
    KernelAction old_[2]{};
    unsigned long oldMask_ = 0;
};

// Signal state and descriptors survive execve unless the child resets them: a shell must start
// with default dispositions, nothing blocked, and only its terminal open.
TEST(SpawnOnPty, ChildStartsWithDefaultSignalsAndOnlyItsTerminal) {
    ReservedSignalsIgnoredAndBlocked reserved;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction oldPipe {
    }, oldInt{};
    // Ignoring is the disposition to test with: execve resets caught signals to the default by
    // itself but leaves ignored ones ignored.
    sigaction(SIGPIPE, &ignore, &oldPipe);
    sigaction(SIGINT, &ignore, &oldInt);
    sigset_t block, oldMask;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    sigaddset(&block, SIGCHLD);
    sigprocmask(SIG_BLOCK, &block, &oldMask);
    int leaked[2];
    ASSERT_EQ(pipe(leaked), 0);  // no close-on-exec: only the child's own cleanup removes them

    const Report report = runProbe("-probe");

    // The probe has been reaped by now, so the parent's descriptors, mask and dispositions are put
    // back before anything is compared.
    close(leaked[0]);
    close(leaked[1]);
    sigprocmask(SIG_SETMASK, &oldMask, nullptr);
    sigaction(SIGPIPE, &oldPipe, nullptr);
    sigaction(SIGINT, &oldInt, nullptr);
    EXPECT_EQ(values(report, "fd"), (std::vector<std::string>{"0", "1", "2"}));
    // The kernel prints these masks as 16 hexadecimal digits, one bit per signal. All zeros
    // therefore covers the two reserved signals as well.
    EXPECT_EQ(values(report, "SigIgn"), std::vector<std::string>{"0000000000000000"});
    EXPECT_EQ(values(report, "SigBlk"), std::vector<std::string>{"0000000000000000"});
}

// The two orders differ: columns come first in the fields and rows first in the text, so 80 and 24
// are reported as "24 80".
struct SizeCase {
    std::uint16_t columns, rows;
    const char* reported;  // "rows columns", as the terminal reports it
};

class InitialWindowSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(InitialWindowSize, ReachesTheChild) {
    const Report report = runProbe("-probe", GetParam().columns, GetParam().rows);
    EXPECT_EQ(values(report, "size"), std::vector<std::string>{GetParam().reported});
}

// Covers both ends of the 16-bit range; a size of zero must arrive unchanged too.
INSTANTIATE_TEST_SUITE_P(Cases,
                         InitialWindowSize,
                         ::testing::Values(SizeCase{80, 24, "24 80"},
                                           SizeCase{1, 1, "1 1"},
                                           SizeCase{0, 0, "0 0"},
                                           SizeCase{65535, 65535, "65535 65535"}));

struct HomeCase {
    const char* name;
    std::optional<std::string> home;  // "@" stands for the test's absolute home directory
    bool entersHome;
};

class WorkingDirectory : public ::testing::TestWithParam<HomeCase> {};

// The parent's directory holds a folder named like the relative HOME, so a child that entered a
// relative HOME would be seen doing it.
TEST_P(WorkingDirectory, IsHomeOnlyWhenHomeIsAbsolute) {
    TempDir dir;
    const std::string parentDir = dir.file("parent");
    const std::string homeDir = dir.file("home");
    std::filesystem::create_directories(parentDir + "/relative");
    std::filesystem::create_directories(homeDir);
    std::optional<std::string> home = GetParam().home;
    // An unset HOME never equals "@", so it stays unset instead of becoming a path.
    if (home == "@") home = homeDir;
    EnvironmentVariable variable("HOME", home);
    const auto oldDir = std::filesystem::current_path();
    // The working directory belongs to the whole process and is inherited by the child, so it is
    // changed only around the probe run.
    std::filesystem::current_path(parentDir);

    const Report report = runProbe("-probe");

    std::filesystem::current_path(oldDir);
    EXPECT_EQ(values(report, "cwd"),
              std::vector<std::string>{GetParam().entersHome ? homeDir : parentDir});
}

// The last case is absolute but does not exist: the child must stay in the parent's directory and
// still run.
INSTANTIATE_TEST_SUITE_P(Cases,
                         WorkingDirectory,
                         ::testing::Values(HomeCase{"Absolute", "@", true},
                                           HomeCase{"Unset", std::nullopt, false},
                                           HomeCase{"Empty", "", false},
                                           HomeCase{"Relative", "relative", false},
                                           HomeCase{"Missing", "/nonexistent/home", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A failed exec happens in the child, so spawnOnPty still returns a pid and the failure shows only
// in the exit status. The second path exists but has no execute permission.
TEST(SpawnOnPty, ShellThatCannotRunStillGivesAChildThatExitsWith127) {
    TempDir dir;
    const std::string notExecutable = dir.file("plain");
    std::FILE* file = std::fopen(notExecutable.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("echo hi\n", file);
    std::fclose(file);
    for (const std::string& path : {dir.file("missing"), notExecutable}) {
        int master = -1;
        const int pid = spawnOnPty(path.c_str(), "-missing", master, 80, 24);
        ASSERT_GT(pid, 0) << path;
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 127) << path;
        // Closed only after the wait, as an earlier hang-up could kill the child by signal before
        // it exits with 127.
        close(master);
    }
}

// Close-on-exec keeps the descriptor out of programs started later. Non-blocking mode is what
// collectReport's handling of EAGAIN depends on.
TEST(SpawnOnPty, MasterIsCloseOnExecAndNonBlocking) {
    int master = -1;
    const std::string probe = fixture("probe");
    const int pid = spawnOnPty(probe.c_str(), "-probe", master, 80, 24);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(fcntl(master, F_GETFD) & FD_CLOEXEC);
    EXPECT_TRUE(fcntl(master, F_GETFL) & O_NONBLOCK);
    (void)collectReport(pid, master);
}

}  // namespace
}  // namespace plumvane
