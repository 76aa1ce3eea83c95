#include "tools/dump/shell_option.h"

#include <csignal>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <charconv>
#include <chrono>
#include <cmath>
#include <functional>
#include <iostream>
#include <memory>
#include <vector>

#include "session/shell_session.h"
#include "tools/dumplib/unescape.h"

namespace plumvane {

namespace {

// How long a hung-up child gets to exit before it is killed: the driver never leaves a process
// behind, even one that ignores SIGHUP.
constexpr std::chrono::milliseconds hangUpGrace{1000};
// Longest accepted --timeout: a day, far beyond any test, and exact in milliseconds.
constexpr double maxTimeoutSeconds = 86400;

// What the shell is given, in command-line order: literal bytes (--send) or a file (--send-file).
struct ShellInput {
    bool fromFile = false;
    std::string value;
};

// Input and timeout apply to every --shell wherever they stand on the command line, so they
// are collected here while parsing and read when the shell runs.
struct ShellRequest {
    std::vector<ShellInput> inputs;
    std::chrono::milliseconds timeout{10000};
};

ShellRequest& shellRequest() {
    static ShellRequest request;
    return request;
}

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "plumvane-dump";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs the event loop until `done` holds or `limit` has passed; returns whether `done` held.
bool runLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    QTimer tick;  // wakes the loop so that `done` and the deadline are checked
    tick.start(10);
    const QDeadlineTimer deadline(limit.count());
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

std::optional<std::vector<std::string>> resolveInputs(std::string& error) {
    std::vector<std::string> bytes;
    for (const ShellInput& input : shellRequest().inputs) {
        if (!input.fromFile) {
            bytes.push_back(input.value);
            continue;
        }
        auto contents = readInput(input.value, error);
        if (!contents) return std::nullopt;
        bytes.push_back(std::move(*contents));
    }
    return bytes;
}

// Ends a session that is still running and waits until its child has been reaped.
void endSession(std::shared_ptr<ShellSession> session) {
    const pid_t pid = session->pid();
    std::weak_ptr<ShellSession> weak = session;
    session->hangUp();
    session.reset();
    const auto gone = [&] { return weak.expired(); };
    if (runLoopUntil(gone, hangUpGrace)) return;
    (void)kill(pid, SIGKILL);
    (void)runLoopUntil(gone, std::chrono::minutes(1));
}

std::optional<std::string> runShell(const std::string& path, DumpContext& context) {
    application();
    std::string error;
    const auto inputs = resolveInputs(error);
    if (!inputs) return "--send-file: " + error;

    auto exited = std::make_shared<bool>(false);
    TerminalScreen* screen = &context.screen;
    auto created = ShellSession::create(
        path, context.screen.columns, context.screen.rowCount(),
        [screen](std::span<const std::uint8_t> bytes) { screen->feed(bytes); },
        [exited] { *exited = true; });
    if (!created) return "--shell " + path + ": " + created.error().description();
    std::shared_ptr<ShellSession> session = std::move(*created);
    for (const std::string& bytes : *inputs) session->send(bytes);

    if (runLoopUntil([&] { return *exited; }, shellRequest().timeout)) return std::nullopt;
    std::cerr << "plumvane-dump: --shell " << path << ": no exit within "
              << shellRequest().timeout.count() / 1000.0 << " s; hung up\n";
    endSession(std::move(session));
    context.exitStatus = shellTimeoutStatus;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> shellOption(std::string_view value, DumpPlan& plan) {
    if (value.empty()) return "--shell wants the path of a program";
    plan.operations.push_back(
        [path = std::string(value)](DumpContext& context) { return runShell(path, context); });
    return std::nullopt;
}

std::optional<std::string> sendOption(std::string_view value, DumpPlan&) {
    std::string error;
    auto bytes = unescape(value, &error);
    if (!bytes) return "--send: " + error;
    shellRequest().inputs.push_back(ShellInput{false, std::move(*bytes)});
    return std::nullopt;
}

std::optional<std::string> sendFileOption(std::string_view value, DumpPlan&) {
    shellRequest().inputs.push_back(ShellInput{true, std::string(value)});
    return std::nullopt;
}

std::optional<std::string> timeoutOption(std::string_view value, DumpPlan&) {
    double seconds = 0;
    const char* end = value.data() + value.size();
    const auto [ptr, ec] = std::from_chars(value.data(), end, seconds);
    if (value.empty() || ec != std::errc() || ptr != end || !(seconds > 0) ||
        seconds > maxTimeoutSeconds) {
        return "--timeout wants seconds above 0 and at most 86400, not \"" + std::string(value) +
               "\"";
    }
    shellRequest().timeout = std::chrono::milliseconds(std::llround(seconds * 1000));
    return std::nullopt;
}

}  // namespace plumvane
