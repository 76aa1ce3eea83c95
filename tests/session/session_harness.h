// Test harness for the session: fixture programs as shells, a headless Qt event loop, and a
// recorder standing in for the view (output chunks, exit calls, their order).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "session/shell_session.h"

namespace plumvane::testing {

// The fixture program `name` built beside the tests (bin/fixtures).
std::string fixture(std::string_view name);

// A private directory, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }
    // An executable /bin/sh script `name` with `body`; returns its path.
    std::string script(std::string_view name, std::string_view body) const;

private:
    std::string path_;
};

std::string readFile(const std::string& path);

// Makes sure a QCoreApplication exists, for the socket notifiers.
void ensureApplication();

// Runs the event loop until `done` holds or `cap` has passed; returns whether `done` held.
bool runUntil(const std::function<bool()>& done,
              std::chrono::milliseconds cap = std::chrono::seconds(20));

// 64-bit FNV-1a, continued across chunks.
std::uint64_t fnv1a(std::span<const std::uint8_t> bytes,
                    std::uint64_t hash = 14695981039346656037u);

// Checksum of the first `count` bytes of the fixtures' pattern stream.
std::uint64_t patternChecksum(std::size_t count);
// The first `count` pattern bytes.
std::string patternBytes(std::size_t count);

// What the session's callbacks saw.
struct Recorder {
    std::uint64_t hash = 14695981039346656037u;
    std::size_t bytes = 0;
    std::size_t chunks = 0;
    std::size_t smallestChunk = SIZE_MAX;
    std::size_t largestChunk = 0;
    std::string text;  // the first textLimit bytes of output
    int exits = 0;
    bool outputAfterExit = false;
    std::function<void(std::span<const std::uint8_t>)> watch;  // also shown every chunk
    static constexpr std::size_t textLimit = 1 << 20;
};

struct Started {
    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<ShellSession> session;  // null when the session could not be created
    PosixError error;
};

// Starts `shell` with callbacks that fill a fresh recorder.
Started startSession(const std::string& shell, std::int64_t columns = 80, std::int64_t rows = 24);

// Processor time this process spends while the loop runs for `wall`: near zero unless something
// keeps the loop busy.
double cpuWhileRunning(std::chrono::milliseconds wall);

// True while /proc knows `pid` (a zombie counts: it has not been reaped).
bool processExists(pid_t pid);
// Open descriptors of this process.
int openDescriptorCount();

}  // namespace plumvane::testing
