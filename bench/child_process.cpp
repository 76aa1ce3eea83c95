/*
 * Runs a command in a forked child with an adjusted environment and optional log, and reads a
 * process's resident memory from /proc. wait polls until the child ends or time runs out and
 * records the end in reaped_. That flag stops later signals, since the kernel may reuse the pid of
 * a reaped child. The destructor asks with SIGTERM first and turns to SIGKILL after five seconds.
 */
#include "bench/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

extern char** environ;

namespace plumvane {

ScratchDirectory::ScratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "plumvane-bench-XXXXXX");
    // mkdtemp replaces the X's in place, so the path is taken from `pattern` only afterwards.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void writeScript(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path) << text;
    // The temporary stream has closed the file by now; the execute bit lets the script be run
    // directly.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

ChildProcess::ChildProcess(const std::vector<std::string>& command,
                           const Environment& environment,
                           const std::filesystem::path& log) {
    // Everything the child needs is built before the fork: after it only exec-safe calls run.
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        // An inherited variable that is overridden is dropped, so that its name does not appear
        // twice.
        for (const auto& [key, value] : environment) replaced = replaced || key == name;
        if (!replaced) entries.push_back(entry);
    }
    for (const auto& [key, value] : environment) entries.push_back(key + "=" + value);
    std::vector<char*> envp, argv;
    // These pointers refer into `entries`, which must not change from here until the exec.
    for (auto& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> arguments = command;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // O_CLOEXEC closes this descriptor at exec, while the dup2 copies on stdout and stderr stay
    // open.
    const int output =
        log.empty() ? -1 : open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);

    pid_ = fork();
    if (pid_ == 0) {
        if (output >= 0) {
            dup2(output, STDOUT_FILENO);
            dup2(output, STDERR_FILENO);
        }
        // execve does not search PATH, so the command's first element must be a path.
        execve(argv[0], argv.data(), envp.data());
        // _exit skips exit handlers and the flushing of stdio buffers copied from the parent.
        _exit(127);
    }
    if (output >= 0) close(output);
}

ChildProcess::~ChildProcess() {
    if (!started() || reaped_) return;
    terminate();
    if (!wait(std::chrono::milliseconds(5000))) {
        kill(pid_, SIGKILL);
        wait(std::chrono::milliseconds(5000));
    }
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    if (!started()) return 127;
    int status = 0;
    const bool ended = waitUntil(
        [&] {
            if (reaped_) return true;
            // WNOHANG returns at once while the child runs, which lets the timeout take effect.
            const pid_t r = waitpid(pid_, &status, WNOHANG);
            reaped_ = r == pid_ || (r < 0 && errno != EINTR);
            return reaped_;
        },
        timeout, std::chrono::microseconds(500));
    if (!ended) return std::nullopt;
    // Death by signal is reported the way shells do: SIGKILL, 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void ChildProcess::terminate() {
    if (started() && !reaped_) kill(pid_, SIGTERM);
}

std::optional<double> residentBytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        // A line "VmRSS: 2048 kB" gives 2048 * 1024 = 2097152 bytes.
        if (key == "VmRSS:") {
            double kilobytes = 0;
            status >> kilobytes;
            return kilobytes * 1024;
        }
        status.ignore(4096, '\n');
    }
    return std::nullopt;
}

}  // namespace plumvane
