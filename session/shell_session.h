// ShellSession: one running shell. The child started by spawnOnPty, the controller side of its
// pseudo-terminal and three main-thread event sources, turned into two callbacks (bytes
// arrived, child exited) and three operations (send, resize, hangUp). It knows nothing of the
// screen or of drawing. The controller side is read ahead on a thread of the session's own (see
// OutputReader); the read source fires while read bytes wait, and every callback and operation
// stays on the main thread.
//
// States:   open --end of file / read error--> closed --child exit--> exited
//              \--hangUp--> hung up ----------child exit--> exited
// The exit source's handler holds the session strongly until the child has been reaped, so a
// session outlives its window; the read and write handlers hold it weakly. Needs a running
// QCoreApplication event loop on the calling (main) thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "session/event_source.h"
#include "session/output_reader.h"
#include "session/posix_error.h"

namespace plumvane {

class ShellSession {
public:
    // Bytes of one read: large enough that a flood costs few wake-ups, small enough that input
    // and drawing get their turn between chunks.
    static constexpr std::size_t readChunkSize = 65536;

    // Called with each chunk read (1 to readChunkSize bytes); the bytes are valid only during
    // the call.
    using OutputCallback = std::function<void(std::span<const std::uint8_t>)>;
    // Called at most once, after the child has exited and been reaped, unless hangUp came first.
    using ExitCallback = std::function<void()>;

    // Starts `shell` (a path, UTF-8) as a login shell on a pseudo-terminal of columns x rows,
    // each clamped into 0...65535.
    [[nodiscard]] static PosixResult<std::shared_ptr<ShellSession>> create(const std::string& shell,
                                                                           std::int64_t columns,
                                                                           std::int64_t rows,
                                                                           OutputCallback output,
                                                                           ExitCallback exit);

    ShellSession(const ShellSession&) = delete;
    ShellSession& operator=(const ShellSession&) = delete;

    // Queues the bytes and writes at once what the pseudo-terminal takes; the rest is written,
    // in order, as it becomes writable. Dropped once the pseudo-terminal is closed.
    void send(std::span<const std::uint8_t> bytes);
    void send(std::string_view bytes) {
        send(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    }
    // The pseudo-terminal's window size; the kernel tells the foreground programs.
    void resize(std::int64_t columns, std::int64_t rows);
    // Ends the session from this side: SIGHUP to the child and the pseudo-terminal closed. The
    // child is still reaped, but the exit callback is not called.
    void hangUp();

    const std::string& title() const { return title_; }
    pid_t pid() const { return pid_; }
    std::optional<int> master() const { return master_; }
    bool hungUp() const { return hungUp_; }
    // Observers of the write queue, for tests and diagnostics.
    bool writeSourceResumed() const { return writeSourceResumed_; }
    std::size_t queuedBytes() const { return input_.size() - inputOffset_; }

private:
    ShellSession(std::string title, pid_t pid, int master, std::unique_ptr<OutputReader> reader);
    static void startSources(const std::shared_ptr<ShellSession>& session,
                             OutputCallback output,
                             ExitCallback exit);

    void readOutput(const OutputCallback& output);
    void flushInput();
    void closePty();
    void handleExit(const ExitCallback& exit);
    void dropInput();

    std::string title_;
    pid_t pid_;
    // Declared before the sources: the read source watches the reader's descriptor, which
    // must outlive it.
    std::unique_ptr<OutputReader> reader_;
    std::unique_ptr<EventSource> exitSource_;
    std::unique_ptr<EventSource> readSource_;
    std::unique_ptr<EventSource> writeSource_;
    std::optional<int> master_;
    bool writeSourceResumed_ = false;
    bool hungUp_ = false;
    std::vector<std::uint8_t> input_;
    std::size_t inputOffset_ = 0;
};

}  // namespace plumvane
