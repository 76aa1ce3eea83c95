// OutputReader on pipes: every byte arrives once and in order across the ring's wrap, the ready
// descriptor is readable exactly while something waits, a reader nobody takes from stops at
// its capacity, and stop() returns whatever the thread is waiting for.
#include "session/output_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace plumvane {
namespace {

using namespace std::chrono_literals;

class Pipe {
public:
    Pipe() { EXPECT_EQ(pipe2(fds_, O_CLOEXEC | O_NONBLOCK), 0); }
    ~Pipe() {
        close(fds_[0]);
        closeWriteEnd();
    }
    int readEnd() const { return fds_[0]; }
    int writeEnd() const { return fds_[1]; }
    void closeWriteEnd() {
        if (fds_[1] >= 0) close(fds_[1]);
        fds_[1] = -1;
    }

private:
    int fds_[2];
};

bool readable(int fd, std::chrono::milliseconds wait) {
    pollfd watched{fd, POLLIN, 0};
    return poll(&watched, 1, static_cast<int>(wait.count())) == 1;
}

// Writes all of `bytes`, waiting while the pipe is full.
void writeAll(int fd, const std::vector<std::uint8_t>& bytes, std::atomic<std::size_t>& done) {
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else {
            pollfd watched{fd, POLLOUT, 0};
            (void)poll(&watched, 1, 100);
        }
    }
}

std::vector<std::uint8_t> pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::mt19937 random(11);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    return bytes;
}

// Takes until the end, `limit` bytes at most per take, waiting on the ready descriptor.
std::vector<std::uint8_t> takeToTheEnd(OutputReader& reader, std::mt19937& random) {
    std::vector<std::uint8_t> received, chunk(100'000);
    while (!reader.ended()) {
        EXPECT_TRUE(readable(reader.readyDescriptor(), 5000ms)) << "nothing arrived";
        const std::size_t limit = 1 + random() % chunk.size();
        const std::size_t n = reader.take(std::span(chunk).first(limit));
        received.insert(received.end(), chunk.begin(), chunk.begin() + static_cast<long>(n));
    }
    return received;
}

TEST(OutputReader, EveryByteArrivesOnceAndInOrderThenTheEnd) {
    Pipe pipe;
    auto reader = OutputReader::start(pipe.readEnd());
    ASSERT_TRUE(reader);
    // Several times the capacity, so the ring wraps many times at every offset.
    const auto sent = pattern(5 * OutputReader::capacity + 12'345);
    std::atomic<std::size_t> written = 0;
    std::thread writer([&] {
        writeAll(pipe.writeEnd(), sent, written);
        pipe.closeWriteEnd();
    });
    std::mt19937 random(3);
    const auto received = takeToTheEnd(**reader, random);
    writer.join();
    EXPECT_TRUE(received == sent) << received.size() << " of " << sent.size() << " bytes";
    std::uint8_t spare[16];
    EXPECT_EQ((*reader)->take(spare), 0u);
}

TEST(OutputReader, ReadyOnlyWhileBytesOrTheEndWait) {
    Pipe pipe;
    auto reader = OutputReader::start(pipe.readEnd());
    ASSERT_TRUE(reader);
    OutputReader& r = **reader;
    EXPECT_FALSE(readable(r.readyDescriptor(), 50ms)) << "nothing was written";

    ASSERT_EQ(write(pipe.writeEnd(), "hello", 5), 5);
    ASSERT_TRUE(readable(r.readyDescriptor(), 5000ms));
    std::uint8_t into[3];
    EXPECT_EQ(r.take(into), 3u);
    EXPECT_TRUE(readable(r.readyDescriptor(), 0ms)) << "two bytes still wait";
    EXPECT_EQ(r.take(into), 2u);
    EXPECT_EQ(into[0], 'l');
    EXPECT_EQ(into[1], 'o');
    EXPECT_FALSE(readable(r.readyDescriptor(), 50ms)) << "everything was taken";
    EXPECT_FALSE(r.ended());

    pipe.closeWriteEnd();
    ASSERT_TRUE(readable(r.readyDescriptor(), 5000ms)) << "the end is news too";
    EXPECT_EQ(r.take(into), 0u);
    EXPECT_TRUE(r.ended());
}

// Nobody takes: the thread reads up to its capacity and no further, the writer is held back,
// and stop() ends the thread waiting for room without losing what it holds.
TEST(OutputReader, StopsReadingAtCapacityAndStopEndsTheWait) {
    Pipe pipe;
    auto reader = OutputReader::start(pipe.readEnd());
    ASSERT_TRUE(reader);
    const auto sent = pattern(3 * OutputReader::capacity);
    std::atomic<std::size_t> written = 0;
    std::atomic<bool> quit = false;
    std::thread writer([&] {
        while (!quit && written < sent.size()) {
            const ssize_t n = write(pipe.writeEnd(), sent.data() + written, 4096);
            if (n > 0)
                written += static_cast<std::size_t>(n);
            else
                std::this_thread::sleep_for(1ms);
        }
    });
    // Wait until the writer makes no more progress: the pipe and the ring are both full.
    std::size_t seen = 0;
    for (int quiet = 0; quiet < 20; std::this_thread::sleep_for(10ms)) {
        quiet = written == seen ? quiet + 1 : 0;
        seen = written;
    }
    quit = true;
    writer.join();
    EXPECT_GE(written, OutputReader::capacity);
    EXPECT_LT(written, sent.size()) << "the reader ran past its capacity";

    (*reader)->stop();
    std::vector<std::uint8_t> held(2 * OutputReader::capacity);
    EXPECT_EQ((*reader)->take(held), OutputReader::capacity);
    EXPECT_TRUE(std::equal(held.begin(), held.begin() + OutputReader::capacity, sent.begin()));
}

TEST(OutputReader, StopEndsAThreadWaitingForBytes) {
    Pipe pipe;
    auto reader = OutputReader::start(pipe.readEnd());
    ASSERT_TRUE(reader);
    std::this_thread::sleep_for(20ms);  // the thread is in its poll
    (*reader)->stop();
    (*reader)->stop();
    ASSERT_EQ(write(pipe.writeEnd(), "late", 4), 4);
    EXPECT_FALSE(readable((*reader)->readyDescriptor(), 50ms)) << "a stopped reader reads no more";
}

}  // namespace
}  // namespace plumvane
