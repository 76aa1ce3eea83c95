// EventSource: readable, writable and process-exit events delivered on the main thread's Qt
// event loop, with the life cycle the session is written against (activate, suspend, resume,
// cancel, a cancel handler that runs exactly once). A QSocketNotifier watches the descriptor;
// the exit of a child is watched through a pidfd, which becomes readable when the child exits.
//
// Life cycle:
//   created (inactive) --activate--> active <--suspend/resume (counted)--> suspended
//   cancel: no event is delivered any more, at once. The cancel handler runs once the source is
//   cancelled, has been activated, is not suspended and is not inside its own event handler;
//   a suspended source therefore runs it only when resumed, and a source cancelled from its own
//   event handler runs it right after that handler returns. Then both handlers are released.
// A QObject is not needed here: the source is owned by exactly one object and has no signals.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>

#include "session/posix_error.h"

class QSocketNotifier;

namespace plumvane {

class EventSource {
public:
    using Handler = std::function<void()>;

    // Events while `fd` has bytes to read or room to write. The caller keeps `fd` open until
    // the cancel handler has run (that handler is the natural place to close it).
    [[nodiscard]] static std::unique_ptr<EventSource> readable(int fd);
    [[nodiscard]] static std::unique_ptr<EventSource> writable(int fd);
    // One event when child `pid` exits. Fails when no pidfd can be opened for it.
    [[nodiscard]] static PosixResult<std::unique_ptr<EventSource>> processExit(pid_t pid);

    EventSource(const EventSource&) = delete;
    EventSource& operator=(const EventSource&) = delete;
    ~EventSource();

    void setEventHandler(Handler handler) { eventHandler_ = std::move(handler); }
    void setCancelHandler(Handler handler) { cancelHandler_ = std::move(handler); }

    void activate();
    void suspend();
    void resume();
    void cancel();
    bool isCancelled() const { return cancelled_; }

private:
    enum class Kind { readable, writable };
    EventSource(int fd, Kind kind, std::optional<int> ownedFd);

    bool delivers() const { return activated_ && suspendCount_ == 0 && !cancelled_; }
    void updateNotifier();
    void deliver();
    void finishCancelIfDue();

    std::unique_ptr<QSocketNotifier> notifier_;
    std::optional<int> ownedFd_;  // the pidfd of an exit source, closed with the source
    Handler eventHandler_;
    Handler cancelHandler_;
    int suspendCount_ = 0;
    bool activated_ = false;
    bool cancelled_ = false;
    bool cancelFinished_ = false;
    bool delivering_ = false;
};

}  // namespace plumvane
