/*
 * Checks arguments in two passes and describes the reply as a value instead of printing it.
 * answerBeforeStart looks for help and version requests, while answerLeftOver rejects whatever it
 * is given. In both, an empty result means there is nothing to report and the caller may go on.
 */
#include "app/command_line.h"

#include "app/build_info.h"

namespace plumvane {

namespace {

// Decoded as Latin-1 below, so the text must stay within ASCII to read the same in any source
// encoding.
const char* const kUsage =
    "Usage: plumvane [--help | --version] [Qt options]\n"
    "\n"
    "A terminal emulator: opens a window running the login shell named by SHELL.\n"
    "\n"
    "  -h, --help       print this text and exit\n"
    "  -v, --version    print the version and source revision and exit\n"
    "\n"
    "Settings (environment variables win over the settings file):\n"
    "  PLUMVANE_FONT_SIZE   font size in points, 1 to 128 (default 12)\n"
    "  PLUMVANE_FONT        font family name (default Menlo, else the system's fixed font)\n"
    "  PLUMVANE_MOUSE       1 starts with mouse input on; anything else leaves it off\n"
    "  ~/.config/plumvane/plumvane.conf   keys fontSize, font, mouseInputEnabled\n"
    "\n"
    "Messages go to standard error and the system log (journalctl -t plumvane).\n"
    "See plumvane(1) for the keyboard shortcuts.\n";

bool isOneOf(const QString& argument, const char* shortForm, const char* longForm) {
    return argument == QLatin1String(shortForm) || argument == QLatin1String(longForm);
}

}  // namespace

std::optional<CommandLineAnswer> answerBeforeStart(const std::vector<QString>& arguments) {
    for (const QString& argument : arguments) {
        // Requests after a bare -- are not looked at: "-- --help" gives none.
        if (argument == QLatin1String("--")) break;
        // The first match wins, so "-v -h" answers with the version.
        if (isOneOf(argument, "-h", "--help"))
            return CommandLineAnswer{QString::fromLatin1(kUsage)};
        if (isOneOf(argument, "-v", "--version")) {
            const QString version = applicationVersion().value_or(QStringLiteral("?"));
            const QString revision = readRevision().value_or(QStringLiteral("?"));
            return CommandLineAnswer{
                QStringLiteral("plumvane %1 (rev %2)\n").arg(version, revision)};
        }
    }
    return std::nullopt;
}

std::optional<CommandLineAnswer> answerLeftOver(const std::vector<QString>& arguments) {
    if (arguments.empty()) return std::nullopt;
    // Only the first leftover is named, so "foo bar" reports foo; the answer carries status 2 and
    // is marked for standard error.
    return CommandLineAnswer{
        QStringLiteral("plumvane: unknown argument '%1'\nTry 'plumvane --help'.\n")
            .arg(arguments.front()),
        2, true};
}

}  // namespace plumvane
