// EventSource life cycle on pipes and a real child: delivery, suspension, and the cancel
// handler's timing and order, which the session relies on to close its descriptor last.
#include "session/event_source.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session_harness.h"

namespace plumvane {
namespace {

using namespace std::chrono_literals;
using testing::runUntil;

class Pipe {
public:
    Pipe() {
        EXPECT_EQ(pipe2(fds_, O_CLOEXEC | O_NONBLOCK), 0);
        EXPECT_EQ(write(fds_[1], "x", 1), 1);  // the read end is readable from the start
    }
    ~Pipe() {
        close(fds_[0]);
        close(fds_[1]);
    }
    int readEnd() const { return fds_[0]; }
    int writeEnd() const { return fds_[1]; }

private:
    int fds_[2];
};

// Lets the loop run a while, for checks that something does not happen.
void settle() {
    runUntil([] { return false; }, 50ms);
}

TEST(EventSource, DeliversOnlyWhileActiveAndNotSuspended) {
    Pipe pipe;
    auto source = EventSource::readable(pipe.readEnd());
    int events = 0;
    source->setEventHandler([&] { ++events; });
    settle();
    EXPECT_EQ(events, 0) << "an inactive source delivers nothing";

    source->activate();
    EXPECT_TRUE(runUntil([&] { return events > 0; }));
    source->suspend();
    source->suspend();
    source->resume();
    events = 0;
    settle();
    EXPECT_EQ(events, 0) << "suspensions are counted";
    source->resume();
    EXPECT_TRUE(runUntil([&] { return events > 0; }));
    source->cancel();
}

TEST(EventSource, CancelStopsEventsAtOnceAndRunsTheCancelHandlerOnce) {
    Pipe pipe;
    auto source = EventSource::readable(pipe.readEnd());
    int events = 0, cancels = 0;
    source->setEventHandler([&] { ++events; });
    source->setCancelHandler([&] { ++cancels; });
    source->activate();
    source->cancel();
    source->cancel();
    EXPECT_TRUE(source->isCancelled());
    settle();
    EXPECT_EQ(events, 0);
    EXPECT_EQ(cancels, 1);
}

TEST(EventSource, SuspendedOrInactiveSourceRunsItsCancelHandlerOnlyOnceResumedOrActivated) {
    Pipe pipe;
    auto suspended = EventSource::writable(pipe.writeEnd());
    auto inactive = EventSource::readable(pipe.readEnd());
    std::vector<std::string> log;
    suspended->setCancelHandler([&] { log.push_back("suspended"); });
    inactive->setCancelHandler([&] { log.push_back("inactive"); });
    suspended->activate();
    suspended->suspend();
    suspended->cancel();
    inactive->cancel();
    EXPECT_TRUE(log.empty());
    inactive->activate();
    suspended->resume();
    EXPECT_EQ(log, (std::vector<std::string>{"inactive", "suspended"}));
}

// The session's chain: the read source's cancel handler cancels the write source, whose cancel
// handler closes the descriptor. Whatever way the chain is started, the close comes last.
TEST(EventSource, CancelHandlersChainInOrderFromInsideAnEventHandler) {
    Pipe pipe;
    auto read = EventSource::readable(pipe.readEnd());
    auto write = EventSource::writable(pipe.writeEnd());
    std::vector<std::string> log;
    read->setCancelHandler([&] {
        log.push_back("read cancelled");
        write->cancel();
    });
    write->setCancelHandler([&] { log.push_back("write cancelled"); });
    read->setEventHandler([&] {
        log.push_back("event begins");
        read->cancel();
        write->resume();
        log.push_back("event ends");
    });
    read->activate();
    write->activate();
    write->suspend();
    EXPECT_TRUE(runUntil([&] { return log.size() >= 4; }));
    settle();
    EXPECT_EQ(log, (std::vector<std::string>{"event begins", "event ends", "read cancelled",
                                             "write cancelled"}));
}

// An exit source whose handler holds the only reference to its owner: the owner is released
// after the handler has run, and the pidfd is closed.
TEST(EventSource, ProcessExitFiresOnceAndReleasesTheHandlersCapturesAfterCancel) {
    testing::ensureApplication();
    const int descriptorsBefore = testing::openDescriptorCount();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(3);

    struct Owner {
        std::unique_ptr<EventSource> source;
        int* events;
    };
    int events = 0;
    auto created = EventSource::processExit(pid);
    ASSERT_TRUE(created) << created.error().description();
    auto owner = std::make_shared<Owner>(Owner{std::move(*created), &events});
    std::weak_ptr<Owner> watch = owner;
    owner->source->setEventHandler([self = owner, pid] {
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_EQ(WEXITSTATUS(status), 3);
        ++*self->events;
        self->source->cancel();
    });
    owner->source->activate();
    owner.reset();

    EXPECT_TRUE(runUntil([&] { return watch.expired(); }));
    settle();
    EXPECT_EQ(events, 1);
    EXPECT_EQ(testing::openDescriptorCount(), descriptorsBefore);
}

TEST(EventSource, ProcessExitOfNoSuchProcessIsAnError) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(0);
    ASSERT_EQ(waitpid(pid, nullptr, 0), pid);  // reaped: the pid names nothing now
    auto created = EventSource::processExit(pid);
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().code, ESRCH);
}

}  // namespace
}  // namespace plumvane
