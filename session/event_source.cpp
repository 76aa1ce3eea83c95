#include "session/event_source.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace plumvane {

namespace {

// glibc's <sys/pidfd.h> is not usable from C++ (it lacks extern "C"), so the system call is made
// directly. The pidfd is always close-on-exec.
int openPidfd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

}  // namespace

EventSource::EventSource(int fd, Kind kind, std::optional<int> ownedFd)
    : notifier_(std::make_unique<QSocketNotifier>(
          fd, kind == Kind::readable ? QSocketNotifier::Read : QSocketNotifier::Write)),
      ownedFd_(ownedFd) {
    notifier_->setEnabled(false);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { deliver(); });
}

std::unique_ptr<EventSource> EventSource::readable(int fd) {
    return std::unique_ptr<EventSource>(new EventSource(fd, Kind::readable, std::nullopt));
}

std::unique_ptr<EventSource> EventSource::writable(int fd) {
    return std::unique_ptr<EventSource>(new EventSource(fd, Kind::writable, std::nullopt));
}

PosixResult<std::unique_ptr<EventSource>> EventSource::processExit(pid_t pid) {
    const int pidfd = openPidfd(pid);
    if (pidfd < 0) return PosixError::fromErrno();
    return std::unique_ptr<EventSource>(new EventSource(pidfd, Kind::readable, pidfd));
}

EventSource::~EventSource() {
    notifier_->setEnabled(false);
    if (ownedFd_) (void)close(*ownedFd_);
}

void EventSource::activate() {
    if (activated_) return;
    activated_ = true;
    updateNotifier();
    finishCancelIfDue();
}

void EventSource::suspend() {
    ++suspendCount_;
    updateNotifier();
}

void EventSource::resume() {
    if (suspendCount_ == 0) return;  // unbalanced: nothing to undo
    --suspendCount_;
    updateNotifier();
    finishCancelIfDue();
}

void EventSource::cancel() {
    if (cancelled_) return;
    cancelled_ = true;
    updateNotifier();
    finishCancelIfDue();
}

// A notifier is disabled before anything can close its descriptor: an enabled notifier on a
// closed (or reused) descriptor would watch the wrong file or spin.
void EventSource::updateNotifier() { notifier_->setEnabled(delivers()); }

void EventSource::deliver() {
    if (!delivers()) return;  // an activation queued before a suspend or cancel
    // The handler is moved out for the call: whatever it captures (the session's strong
    // reference, for an exit source) stays alive until the end of this function even when the
    // handler cancels the source, and is released only after `this` is no longer used.
    Handler handler = std::move(eventHandler_);
    delivering_ = true;
    if (handler) handler();
    delivering_ = false;
    if (!cancelled_) {
        eventHandler_ = std::move(handler);
        return;
    }
    finishCancelIfDue();
}

void EventSource::finishCancelIfDue() {
    if (!cancelled_ || cancelFinished_ || !activated_ || suspendCount_ > 0 || delivering_) return;
    cancelFinished_ = true;
    Handler cancelHandler = std::move(cancelHandler_);
    eventHandler_ = nullptr;
    if (ownedFd_) {
        (void)close(*ownedFd_);
        ownedFd_.reset();
    }
    if (cancelHandler) cancelHandler();
}

}  // namespace plumvane
