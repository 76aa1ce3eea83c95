/*
 * Gives tests short ways to build a screen, feed it escaped text and read its rows and cursor
 * back, leaning on the dump library for unescaping and row text.
 */
#include "tests/support/screen_helpers.h"

#include <stdexcept>

#include "tools/dumplib/screen_dump.h"
#include "tools/dumplib/unescape.h"

namespace plumvane {

TerminalScreen screenOfSize(std::int64_t columns, std::int64_t rows) {
    return TerminalScreen(columns, rows);
}

std::vector<std::string> rowTexts(const TerminalScreen& screen) { return gridTexts(screen); }

std::string bytesOf(std::string_view escaped) {
    std::string error;
    auto bytes = unescape(escaped, &error);
    if (!bytes) throw std::invalid_argument(error);
    return std::move(*bytes);
}

Position cursorOf(const TerminalScreen& screen) { return {screen.row, screen.column}; }

// GoogleTest calls this when a comparison of positions fails, so the message reads like (2, 5).
void PrintTo(const Position& position, std::ostream* out) {
    *out << "(" << position.row << ", " << position.column << ")";
}

bool feedEscaped(TerminalScreen& screen, std::string_view escaped) {
    return screen.feed(bytesOf(escaped));
}

}  // namespace plumvane
