/*
 * Checks how log messages are built and where they end up. formatLogMessage is tested as a plain
 * function on texts with %@ markers. logError is tested from outside: standardErrorOf swaps the
 * process's standard error for a pipe while it runs, then hands back the captured text.
 */
#include "app/system_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace plumvane {
namespace {

TEST(SystemLog, FormatReplacesEachMarkerInTurn) {
    const QString format = QStringLiteral("Could not open terminal for %@: %@");
    EXPECT_EQ(formatLogMessage(format, {QStringLiteral("/bin/zsh"),
                                        QStringLiteral("No such file or directory")}),
              QStringLiteral("Could not open terminal for /bin/zsh: No such file or directory"));
    // An argument is inserted as it is: markers inside it are not expanded again.
    EXPECT_EQ(formatLogMessage(format, {QStringLiteral("/tmp/%@"), QStringLiteral("x")}),
              QStringLiteral("Could not open terminal for /tmp/%@: x"));
    // With fewer arguments than markers, the markers left over stay in the text.
    EXPECT_EQ(formatLogMessage(format, {QStringLiteral("/bin/sh")}),
              QStringLiteral("Could not open terminal for /bin/sh: %@"));
}

// Runs `write` with standard error redirected into a pipe and returns what it wrote.
template <typename Write>
std::string standardErrorOf(Write write) {
    int pipeEnds[2];
    // Non-blocking, so the read loop ends once the pipe is drained even if another copy of its
    // write end is still open. What `write` prints must fit into the pipe, as nothing is read
    // until it has returned.
    EXPECT_EQ(pipe2(pipeEnds, O_NONBLOCK), 0);
    const int saved = dup(STDERR_FILENO);
    dup2(pipeEnds[1], STDERR_FILENO);
    write();
    // Standard error is restored before anything is read, which also closes the redirected copy of
    // the write end.
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(pipeEnds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0) text.append(buffer, n);
    close(pipeEnds[0]);
    return text;
}

TEST(SystemLog, MessagesAlsoReachStandardErrorLiterally) {
    openSystemLog();
    // The path contains %s and %n, which would be taken as conversions if the message itself were
    // used as a printf format.
    const std::string text = standardErrorOf(
        [] { logError(QStringLiteral("Could not open terminal for /tmp/%s%n%x: bad")); });
    EXPECT_NE(text.find("plumvane"), std::string::npos) << text;
    EXPECT_NE(text.find("Could not open terminal for /tmp/%s%n%x: bad"), std::string::npos) << text;
}

}  // namespace
}  // namespace plumvane
