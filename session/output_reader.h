// OutputReader: reads a descriptor on a thread of its own into a bounded ring, so that the
// pseudo-terminal stays drained while the main thread feeds the screen and draws. Reading a
// pseudo-terminal costs the kernel about as much per byte as a fast screen costs to feed, and on
// one thread the two add up; on two they overlap, and the shell is held up only by whichever is
// slower. The main thread takes the bytes in order and is told through a descriptor that is
// readable while bytes (or the end) wait, which an event source watches.
//
//   reader thread: read into the free part of the ring (poll when empty) -> mark ready
//   main thread:   ready event -> feed the oldest waiting bytes in place -> free their space
//
// When the ring is full the thread stops reading, and the kernel's own buffer then holds the
// shell back, exactly as an unread pseudo-terminal does. Nothing here closes the watched
// descriptor; stop() (or destruction) ends the thread before its owner closes it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

#include "session/posix_error.h"

namespace plumvane {

class OutputReader {
public:
    // Bytes read ahead of the main thread at most: several frames' worth of a flood at the
    // speed a shell writes, so that a slow frame does not hold the shell up.
    static constexpr std::size_t capacity = std::size_t{1} << 20;

    // Starts reading `fd`, which must be non-blocking and stay open until stop() has returned.
    [[nodiscard]] static PosixResult<std::unique_ptr<OutputReader>> start(int fd);

    OutputReader(const OutputReader&) = delete;
    OutputReader& operator=(const OutputReader&) = delete;
    ~OutputReader();

    // Readable while bytes are waiting or the end has been reached and not yet seen by take.
    int readyDescriptor() const { return ready_; }
    // The oldest waiting bytes that lie in one piece of the ring, at most `limit`: empty when
    // nothing waits. They stay in place, unchanged, until released: the thread fills only the
    // free part, so the main thread feeds them without copying.
    std::span<const std::uint8_t> waiting(std::size_t limit);
    // Frees the first `count` waiting bytes (at most those waiting()) for reading into again.
    void release(std::size_t count);
    // waiting() and release() in one: copies the oldest waiting bytes into `into` (as many as
    // fit) and frees their space. Returns how many; 0 when nothing waits.
    std::size_t take(std::span<std::uint8_t> into);
    // Whether the descriptor reached its end (end of file or a read error) and every byte read
    // before it has been released.
    bool ended();
    // Ends the thread and waits for it; bytes not yet taken stay takeable. Idempotent.
    void stop();

private:
    OutputReader(int fd, int ready, int wake);
    void run();
    bool waitForRoom();
    bool waitForBytes();
    void markReady();
    void clearReady();

    int fd_;
    int ready_;  // eventfd, counter > 0 while the main thread has something to take
    int wake_;   // eventfd that interrupts the thread's poll on stop
    std::unique_ptr<std::uint8_t[]> ring_;
    std::mutex mutex_;
    std::condition_variable room_;
    // Counts of bytes written into and taken out of the ring since the start; their difference
    // is what waits. Guarded by mutex_, as are the flags.
    std::uint64_t written_ = 0;
    std::uint64_t taken_ = 0;
    bool readyMarked_ = false;
    bool atEnd_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace plumvane
