// Starting the programs the whole-window figures measure, and waiting for them with a deadline.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace plumvane {

// A fresh directory under the system's temporary directory, removed with everything in it.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Writes an executable script.
void writeScript(const std::filesystem::path& path, const std::string& text);

using Environment = std::vector<std::pair<std::string, std::string>>;

// A started program: its output goes to `log` (or where this process's goes, when empty);
// `environment` is added to this process's own.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& command,
                 const Environment& environment,
                 const std::filesystem::path& log);
    ~ChildProcess();  // kills the program if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool started() const { return pid_ > 0; }
    // The exit status once the program has ended within `timeout`; none if it is still running.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    void terminate();

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

// Sleeps in short steps until `done` holds or `timeout` passes; true when it held.
template <typename Done>
bool waitUntil(Done&& done, std::chrono::milliseconds timeout, std::chrono::microseconds step) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        timespec pause{0, static_cast<long>(step.count() * 1000)};
        nanosleep(&pause, nullptr);
    }
    return true;
}

// Resident set size of a running process, in bytes (VmRSS); none when it cannot be read.
std::optional<double> residentBytes(pid_t pid);

}  // namespace plumvane
