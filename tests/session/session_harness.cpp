/*
 * Supplies the session tests with temporary files, a running Qt event loop, reference checksums
 * and process measurements. startSession connects a session's callbacks to a shared Recorder,
 * which fills only while the event loop runs, so tests start a session and then wait in runUntil
 * for the recorder to reach some state. The recorded hash can be compared with patternChecksum
 * because both go through fnv1a.
 */
#include "session_harness.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "tests/session/fixtures/pattern.h"

namespace plumvane::testing {

std::string fixture(std::string_view name) {
    const char* bin = std::getenv("PLUMVANE_BIN");
    if (bin == nullptr) throw std::runtime_error("PLUMVANE_BIN is not set (run through ctest)");
    return std::string(bin) + "/fixtures/" + std::string(name);
}

TempDir::TempDir() {
    // mkdtemp replaces the six X characters in place, so it needs this writable string, which
    // afterwards holds the real path.
    std::string pattern = std::filesystem::temp_directory_path() / "plumvane-session-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::script(std::string_view name, std::string_view body) const {
    const std::string path = file(name);
    // The temporary stream is closed at the end of this statement, so the script is fully written
    // before it can be executed.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
    return path;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void ensureApplication() {
    if (QCoreApplication::instance() != nullptr) return;
    // QCoreApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "session_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds cap) {
    ensureApplication();
    // The tick makes every pass of the loop return within a few milliseconds, so `done` is
    // checked even when nothing else happens.
    QTimer tick;
    tick.start(5);
    const QDeadlineTimer deadline(cap.count());
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // cap of zero.
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

std::uint64_t fnv1a(std::span<const std::uint8_t> bytes, std::uint64_t hash) {
    // The product wraps modulo 2^64. Passing the previous result as `hash` gives the same value as
    // hashing all chunks in one call.
    for (std::uint8_t b : bytes) hash = (hash ^ b) * 1099511628211u;
    return hash;
}

std::string patternBytes(std::size_t count) {
    std::string bytes(count, '\0');
    PatternStream stream = patternStart();
    patternFill(&stream, reinterpret_cast<unsigned char*>(bytes.data()), count);
    return bytes;
}

std::uint64_t patternChecksum(std::size_t count) {
    const std::string bytes = patternBytes(count);
    return fnv1a(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Started startSession(const std::string& shell, std::int64_t columns, std::int64_t rows) {
    ensureApplication();
    auto recorder = std::make_shared<Recorder>();
    // The callbacks share ownership of the recorder, so it stays valid if the session outlives the
    // returned Started.
    auto output = [recorder](std::span<const std::uint8_t> bytes) {
        Recorder& r = *recorder;
        if (r.exits > 0) r.outputAfterExit = true;
        r.hash = fnv1a(bytes, r.hash);
        r.bytes += bytes.size();
        ++r.chunks;
        r.smallestChunk = std::min(r.smallestChunk, bytes.size());
        r.largestChunk = std::max(r.largestChunk, bytes.size());
        // With 6 bytes of room left, a 4096-byte chunk adds 6 to the text, while the hash and byte
        // count still cover all 4096. The inner min keeps the unsigned subtraction from wrapping.
        const std::size_t room = Recorder::textLimit - std::min(Recorder::textLimit, r.text.size());
        r.text.append(reinterpret_cast<const char*>(bytes.data()), std::min(room, bytes.size()));
        if (r.watch) r.watch(bytes);
    };
    auto exit = [recorder] { ++recorder->exits; };
    auto created = ShellSession::create(shell, columns, rows, output, exit);
    if (!created) return Started{recorder, nullptr, created.error()};
    return Started{recorder, std::move(*created), PosixError{}};
}

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

double cpuWhileRunning(std::chrono::milliseconds wall) {
    const double before = cpuSeconds();
    // The condition never holds, so the loop runs for the whole of `wall`; the cost of the 5 ms
    // tick is part of the result.
    runUntil([] { return false; }, wall);
    return cpuSeconds() - before;
}

bool processExists(pid_t pid) {
    return access(("/proc/" + std::to_string(pid)).c_str(), F_OK) == 0;
}

int openDescriptorCount() {
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return -1;
    while (dirent* entry = readdir(dir)) {
        // Skips the "." and ".." entries. With descriptors 0 to 2 open, the directory itself makes
        // four entries, and the result is 3.
        if (entry->d_name[0] != '.') ++count;
    }
    closedir(dir);
    return count - 1;  // the directory's own descriptor
}

}  // namespace plumvane::testing
