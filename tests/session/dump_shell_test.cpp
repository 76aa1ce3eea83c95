// plumvane-dump --shell, --send, --send-file and --timeout, run as a program the way scripts and
// replay tests use it.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session_harness.h"

namespace plumvane {
namespace {

using testing::fixture;
using testing::readFile;
using testing::TempDir;

struct DumpRun {
    int status = -1;
    std::string out, err;
    std::vector<std::string> rows() const {
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(out.substr(start, end - start));
        return lines;
    }
    bool hasRow(const std::string& row) const {
        const auto all = rows();
        return std::find(all.begin(), all.end(), row) != all.end();
    }
};

// Runs plumvane-dump with `arguments` and HOME set to `home`; output is kept in files so that a
// large dump cannot block the driver.
DumpRun runDump(const TempDir& dir, std::vector<std::string> arguments, const std::string& home) {
    const std::string dump = std::string(std::getenv("PLUMVANE_BIN")) + "/plumvane-dump";
    arguments.insert(arguments.begin(), dump);
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string outPath = dir.file("dump.out"), errPath = dir.file("dump.err");
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        setenv("HOME", home.c_str(), 1);
        execv(dump.c_str(), argv.data());
        _exit(126);
    }
    DumpRun run;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    return run;
}

TEST(DumpShell, ShellSeesLoginArgumentZeroTerminalEnvironmentHomeAndSize) {
    TempDir dir;
    std::filesystem::create_symlink(fixture("probe"), dir.file("fish"));
    std::filesystem::create_directories(dir.file("home"));
    const DumpRun run =
        runDump(dir, {"--size", "200x100", "--history", "--shell", dir.file("fish"), "--send", "x"},
                dir.file("home"));
    ASSERT_EQ(run.status, 0) << run.err;
    // The input byte may arrive before the probe turns echo off, and then leads the first row.
    EXPECT_NE(run.out.find("argc=1\n"), std::string::npos) << run.out;
    EXPECT_TRUE(run.hasRow("argv0=-fish")) << run.out;
    EXPECT_TRUE(run.hasRow("cwd=" + dir.file("home"))) << run.out;
    EXPECT_TRUE(run.hasRow("size=100 200")) << run.out;
    const std::string tail = "env=TERM=xterm-256color\nenv=COLORTERM=truecolor\nend\n";
    EXPECT_NE(run.out.find(tail), std::string::npos) << run.out;
}

// Input is sent in command-line order wherever it stands relative to --shell.
TEST(DumpShell, SendsArriveInOrderAndTheScreenShowsTheShellsOutput) {
    TempDir dir;
    const std::string shell = dir.script("reader",
                                         "stty -echo\nread -r a; read -r b; read -r c\n"
                                         "printf '%s|%s|%s\\n' \"$a\" \"$b\" \"$c\"\nsleep 0.2");
    std::ofstream(dir.file("second")) << "two\r";
    const DumpRun run = runDump(dir,
                                {"--send", "one\\r", "--shell", shell, "--send-file",
                                 dir.file("second"), "--send", "thr\\x65e\\r"},
                                dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.hasRow("one|two|three")) << run.out;
}

// A shell that ignores SIGHUP and never exits: after the timeout it is hung up (and, since it
// survives that, killed), the screen is dumped, and the status says it timed out.
TEST(DumpShell, TimeoutHangsUpDumpsAndExitsWithStatus3) {
    TempDir dir;
    const std::string shell =
        dir.script("stubborn", "trap '' HUP\necho waiting\nexec " + fixture("noread"));
    const DumpRun run = runDump(dir, {"--shell", shell, "--timeout", "0.3"}, dir.path());
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_TRUE(run.hasRow("waiting")) << run.out;
    EXPECT_NE(run.err.find("no exit within"), std::string::npos) << run.err;
}

TEST(DumpShell, BadValuesAreUsageErrors) {
    TempDir dir;
    const std::string shell = dir.script("quick", "exit 0");
    const std::vector<std::vector<std::string>> cases = {
        {"--shell", shell, "--timeout", "0"},
        {"--shell", shell, "--timeout", "-1"},
        {"--shell", shell, "--timeout", "soon"},
        {"--shell", shell, "--send", "\\xZZ"},
        {"--shell", shell, "--send-file", dir.file("missing")},
        {"--shell", ""},
    };
    for (const auto& arguments : cases) {
        const DumpRun run = runDump(dir, arguments, dir.path());
        EXPECT_EQ(run.status, 2) << arguments[2] << " " << arguments.back();
        EXPECT_FALSE(run.err.empty());
    }
}

}  // namespace
}  // namespace plumvane
