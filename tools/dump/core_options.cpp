// The core's options of plumvane-dump: screen size, chunking, the output formats, and the two
// ways of feeding bytes.
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "tools/dump/dump_options.h"
#include "tools/dump/history_options.h"
#include "tools/dumplib/screen_dump.h"
#include "tools/dumplib/unescape.h"

namespace plumvane {

namespace {}  // namespace

// Any integer, negative ones included: the queries answer out-of-range positions too.
std::optional<std::int64_t> readInteger(std::string_view text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Accepts the text only as a whole: an empty string, a number too large for 64 bits and
    // trailing characters all give none. So "12x" fails because ptr stops at the x, and from_chars
    // itself refuses a leading space or plus sign.
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

std::optional<Position> readPosition(std::string_view text) {
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    const auto row = readInteger(text.substr(0, comma));
    const auto column = readInteger(text.substr(comma + 1));
    if (!row || !column) return std::nullopt;
    return Position{*row, *column};
}

// The dash that separates the two positions is the first one after a comma, so negative numbers
// read as they are written.
std::optional<std::pair<Position, Position>> readRange(std::string_view text) {
    const std::size_t comma = text.find(',');
    // The search starts two past the comma to step over the first character of the column, which
    // may be a minus sign. In "0,-1-2,3" the comma is at 1, the search starts at 3 and finds the
    // dash at 4, giving 0,-1 and 2,3. Without a comma npos is passed on and the next line rejects
    // the text.
    const std::size_t dash = comma == std::string_view::npos ? comma : text.find('-', comma + 2);
    if (dash == std::string_view::npos) return std::nullopt;
    const auto from = readPosition(text.substr(0, dash));
    const auto to = readPosition(text.substr(dash + 1));
    if (!from || !to) return std::nullopt;
    return std::pair{*from, *to};
}

std::optional<std::pair<std::int64_t, std::int64_t>> readSize(std::string_view text) {
    const std::size_t x = text.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    const auto columns = readInteger(text.substr(0, x));
    const auto rows = readInteger(text.substr(x + 1));
    const auto fits = [](std::optional<std::int64_t> v, std::int64_t limit) {
        return v && *v >= 1 && *v <= limit;
    };
    if (!fits(columns, TerminalScreen::maxColumns) || !fits(rows, TerminalScreen::maxRows))
        return std::nullopt;
    return std::pair{*columns, *rows};
}

// The lower bound matters to feedInChunks, whose loop would never advance with a chunk of 0.
std::optional<std::int64_t> readCount(std::string_view text) {
    const auto value = readInteger(text);
    if (!value || *value < 1) return std::nullopt;
    return value;
}

std::optional<std::string> readInput(std::string_view path, std::string& error) {
    if (path == "-") {
        std::ostringstream bytes;
        bytes << std::cin.rdbuf();
        return std::move(bytes).str();
    }
    std::ifstream file{std::string(path), std::ios::binary};
    if (!file) {
        error = "cannot read " + std::string(path) + ": " + std::strerror(errno);
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(file), {});
}

void feedInChunks(TerminalScreen& screen, std::string_view bytes, std::size_t chunk) {
    // substr cuts the last piece to what is left: 10 bytes with a chunk of 4 are fed as 4, 4 and
    // 2. Empty input makes no feed call. The chunk must be at least 1.
    for (std::size_t at = 0; at < bytes.size(); at += chunk) screen.feed(bytes.substr(at, chunk));
}

std::optional<std::string> sizeOption(std::string_view value, DumpPlan& plan) {
    const auto size = readSize(value);
    if (!size)
        return "--size wants COLSxROWS with both in 1...65535, not \"" + std::string(value) + "\"";
    // readSize returns the columns first, the same order as this tie. A repeated option overwrites
    // the earlier one.
    std::tie(plan.settings.columns, plan.settings.rows) = *size;
    return std::nullopt;
}

std::optional<std::string> chunkOption(std::string_view value, DumpPlan& plan) {
    const auto count = readCount(value);
    if (!count)
        return "--chunk wants a byte count of at least 1, not \"" + std::string(value) + "\"";
    plan.settings.chunk = static_cast<std::size_t>(*count);
    return std::nullopt;
}

std::optional<std::string> formatOption(std::string_view value, DumpPlan& plan) {
    // The names come from the driver's format table, but the message below spells them out, so a
    // new format needs both changed.
    for (const DumpFormat& format : dumpFormats()) {
        if (format.name == value) {
            plan.settings.format = std::string(value);
            return std::nullopt;
        }
    }
    return "--format wants text or json, not \"" + std::string(value) + "\"";
}

std::optional<std::string> historyOption(std::string_view, DumpPlan& plan) {
    plan.settings.history = true;
    return std::nullopt;
}

std::optional<std::string> cellsOption(std::string_view, DumpPlan& plan) {
    plan.settings.cells = true;
    return std::nullopt;
}

std::optional<std::string> feedOption(std::string_view value, DumpPlan& plan) {
    // The file is opened when the operation runs, not while parsing. The chunk size is read from
    // the settings at that point too, so a --chunk later on the command line still applies.
    plan.operations.push_back([path = std::string(value)](DumpContext& context) {
        std::string error;
        const auto bytes = readInput(path, error);
        if (!bytes) return std::optional<std::string>(error);
        feedInChunks(context.screen, *bytes, context.settings.chunk);
        // The type is spelled out because the returns of this lambda must agree for its return
        // type to be deduced.
        return std::optional<std::string>();
    });
    return std::nullopt;
}

// One feed call per --text, so a test can place a chunk boundary exactly.
std::optional<std::string> textOption(std::string_view value, DumpPlan& plan) {
    std::string error;
    // Unescaping happens while parsing, so a malformed string is reported before any operation has
    // run.
    auto bytes = unescape(value, &error);
    if (!bytes) return "--text: " + error;
    plan.operations.push_back([bytes = std::move(*bytes)](DumpContext& context) {
        context.screen.feed(bytes);
        return std::optional<std::string>();
    });
    return std::nullopt;
}

std::string printText(const DumpContext& context) {
    // --visible takes precedence: when it was given, the history setting has no effect on the text
    // dump.
    if (auto visible = visibleRowsText(context)) return std::move(*visible);
    return dumpText(context.screen, context.settings.history);
}

std::string printJson(const DumpContext& context) {
    std::string json = dumpJson(context.screen, context.settings.cells);
    // This edits the finished text, so dumpJson has to come first.
    addHistoryJson(json, context);
    return json;
}

}  // namespace plumvane
