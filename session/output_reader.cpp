#include "session/output_reader.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <system_error>

namespace plumvane {

namespace {

void signal(int eventFd) {
    const std::uint64_t one = 1;
    while (write(eventFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void drain(int eventFd) {
    std::uint64_t count = 0;
    while (read(eventFd, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

int newEventFd() { return eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

}  // namespace

PosixResult<std::unique_ptr<OutputReader>> OutputReader::start(int fd) {
    const int ready = newEventFd();
    const int wake = ready < 0 ? -1 : newEventFd();
    if (wake < 0) {
        const PosixError error = PosixError::fromErrno();
        if (ready >= 0) (void)close(ready);
        return error;
    }
    std::unique_ptr<OutputReader> reader(new OutputReader(fd, ready, wake));
    try {
        reader->thread_ = std::thread([self = reader.get()] { self->run(); });
    } catch (const std::system_error& failure) {
        return PosixError::fromCode(failure.code().value());
    }
    return reader;
}

OutputReader::OutputReader(int fd, int ready, int wake)
    : fd_(fd),
      ready_(ready),
      wake_(wake),
      ring_(std::make_unique_for_overwrite<std::uint8_t[]>(capacity)) {}

OutputReader::~OutputReader() {
    stop();
    (void)close(ready_);
    (void)close(wake_);
}

void OutputReader::stop() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    room_.notify_all();
    signal(wake_);
    if (thread_.joinable()) thread_.join();
}

std::span<const std::uint8_t> OutputReader::waiting(std::size_t limit) {
    const std::lock_guard lock(mutex_);
    const std::size_t offset = taken_ % capacity;
    const std::size_t count =
        std::min({static_cast<std::size_t>(written_ - taken_), capacity - offset, limit});
    return {ring_.get() + offset, count};
}

void OutputReader::release(std::size_t count) {
    const std::lock_guard lock(mutex_);
    const std::uint64_t waited = written_ - taken_;
    taken_ += std::min<std::uint64_t>(count, waited);
    if (taken_ == written_ && !atEnd_) clearReady();
    if (waited == capacity && count > 0) room_.notify_one();
}

std::size_t OutputReader::take(std::span<std::uint8_t> into) {
    std::size_t count = 0;
    // At most two pieces: up to the end of the ring, then from its start.
    while (count < into.size()) {
        const std::span<const std::uint8_t> piece = waiting(into.size() - count);
        if (piece.empty()) break;
        std::memcpy(into.data() + count, piece.data(), piece.size());
        release(piece.size());
        count += piece.size();
    }
    return count;
}

bool OutputReader::ended() {
    const std::lock_guard lock(mutex_);
    return atEnd_ && taken_ == written_;
}

// Called with mutex_ held.
void OutputReader::markReady() {
    if (readyMarked_) return;
    readyMarked_ = true;
    signal(ready_);
}

// Called with mutex_ held.
void OutputReader::clearReady() {
    if (!readyMarked_) return;
    readyMarked_ = false;
    drain(ready_);
}

bool OutputReader::waitForRoom() {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [this] { return stopping_ || written_ - taken_ < capacity; });
    return !stopping_;
}

// Whether bytes (or the end) can be read now; false once stop() was called.
bool OutputReader::waitForBytes() {
    std::array<pollfd, 2> watched{{{fd_, POLLIN, 0}, {wake_, POLLIN, 0}}};
    while (poll(watched.data(), watched.size(), -1) < 0 && errno == EINTR) {
    }
    return watched[1].revents == 0;
}

void OutputReader::run() {
    // Signals are the main thread's business; here they would only interrupt the poll.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    for (;;) {
        if (!waitForRoom()) return;
        std::uint8_t* at = nullptr;
        std::size_t room = 0;
        {
            // Only this thread writes past written_, and the main thread reads only before it,
            // so the free part can be filled without the lock.
            const std::lock_guard lock(mutex_);
            const std::size_t offset = written_ % capacity;
            room =
                std::min(capacity - static_cast<std::size_t>(written_ - taken_), capacity - offset);
            at = ring_.get() + offset;
        }
        // Read first and wait only when nothing is there: polling a pseudo-terminal waits for
        // the kernel to finish moving what the shell wrote, which while output streams would
        // hold the shell up on every read.
        const ssize_t count = read(fd_, at, room);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && errno == EAGAIN) {
            if (!waitForBytes()) return;
            continue;
        }
        const std::lock_guard lock(mutex_);
        if (count > 0) {
            written_ += static_cast<std::uint64_t>(count);
        } else {
            // End of file (on Linux: EIO once the last slave descriptor is closed and the
            // buffered output has been read) or a read error.
            atEnd_ = true;
        }
        markReady();
        if (atEnd_) return;
    }
}

}  // namespace plumvane
