#include "session/shell_session.h"

#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include "session/spawn_on_pty.h"

namespace plumvane {

namespace {

// Queue capacity kept between pastes; a larger buffer (left by a big paste) is given back once
// it has been written, so an idle session holds no more than this.
constexpr std::size_t keptInputCapacity = 65536;

// Window sizes are unsigned 16-bit on the wire; everything outside is clamped, never wrapped.
std::uint16_t windowDimension(std::int64_t count) {
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(count, 0, 65535));
}

// The file name of a path, as a login shell wants to see it behind its "-": trailing slashes
// are not part of the name, and "/" names itself.
std::string lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path == "/") return std::string(path);
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

void reap(pid_t pid) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// A child whose session cannot be completed could never be reaped: end it now instead.
PosixError abandonChild(pid_t pid, int master, PosixError error) {
    (void)kill(pid, SIGKILL);
    (void)close(master);
    reap(pid);
    return error;
}

}  // namespace

ShellSession::ShellSession(std::string title,
                           pid_t pid,
                           int master,
                           std::unique_ptr<OutputReader> reader)
    : title_(std::move(title)),
      pid_(pid),
      reader_(std::move(reader)),
      readSource_(EventSource::readable(reader_->readyDescriptor())),
      writeSource_(EventSource::writable(master)),
      master_(master) {}

PosixResult<std::shared_ptr<ShellSession>> ShellSession::create(const std::string& shell,
                                                                std::int64_t columns,
                                                                std::int64_t rows,
                                                                OutputCallback output,
                                                                ExitCallback exit) {
    std::string title = lastPathComponent(shell);
    const std::string argv0 = "-" + title;
    int master = -1;
    const int pid = spawnOnPty(shell.c_str(), argv0.c_str(), master, windowDimension(columns),
                               windowDimension(rows));
    if (pid < 1) return PosixError::fromErrno();

    auto exitSource = EventSource::processExit(pid);
    if (!exitSource) return abandonChild(pid, master, exitSource.error());
    auto reader = OutputReader::start(master);
    if (!reader) return abandonChild(pid, master, reader.error());

    std::shared_ptr<ShellSession> session(
        new ShellSession(std::move(title), pid, master, std::move(*reader)));
    session->exitSource_ = std::move(*exitSource);
    startSources(session, std::move(output), std::move(exit));
    return session;
}

void ShellSession::startSources(const std::shared_ptr<ShellSession>& session,
                                OutputCallback output,
                                ExitCallback exit) {
    std::weak_ptr<ShellSession> weak = session;
    const int master = *session->master_;
    // The descriptor is closed in exactly one place, after both sources on it are cancelled:
    // read source cancelled -> its handler cancels the write source -> that handler closes.
    // The raw pointer is safe: both sources belong to the session, which the exit handler keeps
    // alive until the exit step, and the exit step cancels them first.
    EventSource* writeSource = session->writeSource_.get();
    session->readSource_->setCancelHandler([writeSource] { writeSource->cancel(); });
    session->writeSource_->setCancelHandler([master] { (void)close(master); });
    session->readSource_->setEventHandler([weak, output = std::move(output)] {
        if (auto self = weak.lock()) self->readOutput(output);
    });
    session->writeSource_->setEventHandler([weak] {
        if (auto self = weak.lock()) self->flushInput();
    });
    session->readSource_->activate();
    session->writeSource_->activate();
    session->writeSource_->suspend();

    session->exitSource_->setEventHandler(
        [self = session, exit = std::move(exit)] { self->handleExit(exit); });
    session->exitSource_->activate();
}

void ShellSession::send(std::span<const std::uint8_t> bytes) {
    if (!master_ || bytes.empty()) return;
    // Written bytes at the front are given back once they are the larger part, so a queue fed
    // by paste after paste into a slow reader stays about as large as what is still waiting.
    if (inputOffset_ > 0 && inputOffset_ * 2 >= input_.size()) {
        input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(inputOffset_));
        inputOffset_ = 0;
    }
    input_.insert(input_.end(), bytes.begin(), bytes.end());
    flushInput();
}

void ShellSession::resize(std::int64_t columns, std::int64_t rows) {
    if (!master_) return;
    winsize size{};
    size.ws_row = windowDimension(rows);
    size.ws_col = windowDimension(columns);
    (void)ioctl(*master_, TIOCSWINSZ, &size);
}

void ShellSession::hangUp() {
    // Once the exit source is cancelled the child has been reaped and its pid may belong to
    // another process: no signal then.
    if (hungUp_ || exitSource_->isCancelled()) return;
    hungUp_ = true;
    (void)kill(pid_, SIGHUP);
    if (master_) closePty();
}

void ShellSession::readOutput(const OutputCallback& output) {
    if (!master_) return;
    // One chunk per event: further bytes keep the source firing, with the rest of the event
    // loop served in between.
    const std::span<const std::uint8_t> bytes = reader_->waiting(readChunkSize);
    if (!bytes.empty()) {
        // The reader outlives the callback, which may close the session: only stopped, never
        // destroyed, until the session is.
        output(bytes);
        reader_->release(bytes.size());
        return;
    }
    // End of file (on Linux: EIO once the last slave descriptor is closed and the buffered
    // output has been read) or a read error, after every byte read before it.
    if (reader_->ended()) closePty();
}

void ShellSession::flushInput() {
    if (!master_) return;
    while (inputOffset_ < input_.size()) {
        const ssize_t count =
            write(*master_, input_.data() + inputOffset_, input_.size() - inputOffset_);
        if (count > 0) {
            inputOffset_ += static_cast<std::size_t>(count);
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && errno == EAGAIN) {
            if (!writeSourceResumed_) {
                writeSourceResumed_ = true;
                writeSource_->resume();
            }
            return;
        }
        break;  // a write of nothing or a hard error: the rest cannot be delivered
    }
    dropInput();
    if (writeSourceResumed_) {
        // An idle session must get no writable events: a level-triggered source on a
        // descriptor with room would fire on every pass of the loop.
        writeSourceResumed_ = false;
        writeSource_->suspend();
    }
}

void ShellSession::dropInput() {
    if (input_.capacity() > keptInputCapacity) {
        input_ = {};
    } else {
        input_.clear();
    }
    inputOffset_ = 0;
}

void ShellSession::closePty() {
    master_.reset();
    // The reader stops before the descriptor it reads is closed below.
    reader_->stop();
    // Nothing queued can be written any more; a queue of a large paste is freed now rather than
    // when the child, which may ignore SIGHUP, finally exits.
    dropInput();
    readSource_->cancel();
    // A suspended source runs its cancel handler only when resumed: resume it so that the
    // descriptor is closed now, not at some later resume that never comes.
    if (!writeSourceResumed_) writeSource_->resume();
}

void ShellSession::handleExit(const ExitCallback& exit) {
    reap(pid_);
    exitSource_->cancel();
    // Output not read by now is dropped with the pseudo-terminal; closing here also ends a
    // session whose background grandchild keeps the terminal open after the shell is gone.
    if (master_) closePty();
    if (!hungUp_ && exit) exit();
}

}  // namespace plumvane
