/*
 * Turns the history options into operations and into fields of one request that lives as long as
 * the process. Resizes and queries are appended to the plan and act on the screen as it stands at
 * their turn, the queries printing their answers at once. The scroll offset is instead noted while
 * parsing and used at dump time, when visibleRowsText or addHistoryJson reads the request. Those
 * two have to run after the operations, since a resize records its result there.
 */
#include "tools/dump/history_options.h"

#include <charconv>
#include <cstdio>

#include "tools/dumplib/json_text.h"
#include "tools/dumplib/screen_dump.h"

namespace plumvane {

namespace {

// What the history options left for the dump. The driver parses one command line per process,
// so one request serves it.
struct HistoryRequest {
    std::optional<std::int64_t> visible;  // --visible: the scroll offset to dump at
    bool resized = false;                 // a --resize ran: the JSON dump has "topRow"
    std::optional<std::int64_t> topRow;   // what the last --resize returned
};

HistoryRequest& request() {
    static HistoryRequest history;
    return history;
}

// Uses the same stdio stream as the final dump, so query lines keep their place ahead of it.
void printLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

std::string positionText(Position p) {
    return std::to_string(p.row) + "," + std::to_string(p.column);
}

}  // namespace

std::optional<std::string> resizeOption(std::string_view value, DumpPlan& plan) {
    const std::size_t at = value.find('@');
    // Without an @, at is npos and substr takes the whole value. "100x30@5" gives the size 100x30
    // and top 5; "100x30@" is an error, because an @ must be followed by an integer.
    const auto size = readSize(value.substr(0, at));
    std::optional<std::int64_t> top;
    if (at != std::string_view::npos) top = readInteger(value.substr(at + 1));
    if (!size || (at != std::string_view::npos && !top))
        return "--resize wants COLSxROWS[@TOP] with both sizes in 1...65535, not \"" +
               std::string(value) + "\"";
    plan.operations.push_back([size = *size, top](DumpContext& context) {
        request().resized = true;
        // A later resize overwrites this. The resized flag tells an empty result, printed as null,
        // from no resize at all, which prints no field.
        request().topRow = context.screen.resize(size.first, size.second, top);
        return std::optional<std::string>();
    });
    return std::nullopt;
}

std::optional<std::string> visibleOption(std::string_view value, DumpPlan&) {
    const auto offset = readInteger(value);
    if (!offset || *offset < 0) return "--visible wants a scroll offset >= 0";
    // Set while parsing, not by an operation, so the offset applies to the final screen wherever
    // the option stands, and the last one given wins.
    request().visible = *offset;
    return std::nullopt;
}

std::optional<std::string> queryWidthOption(std::string_view value, DumpPlan& plan) {
    const auto row = readInteger(value);
    if (!row) return "--query-width wants an absolute row, not \"" + std::string(value) + "\"";
    plan.operations.push_back([row = *row](DumpContext& context) {
        printLine("width " + std::to_string(row) + " " +
                  std::to_string(context.screen.rowWidth(row)));
        return std::optional<std::string>();
    });
    return std::nullopt;
}

std::optional<std::string> queryWordOption(std::string_view value, DumpPlan& plan) {
    const auto at = readPosition(value);
    if (!at) return "--query-word wants ROW,COL, not \"" + std::string(value) + "\"";
    plan.operations.push_back([at = *at](DumpContext& context) {
        const auto [start, end] = context.screen.wordRange(at.row, at.column);
        printLine("word " + positionText(start) + "-" + positionText(end));
        return std::optional<std::string>();
    });
    return std::nullopt;
}

std::optional<std::string> queryTextOption(std::string_view value, DumpPlan& plan) {
    const auto range = readRange(value);
    if (!range) return "--query-text wants R1,C1-R2,C2, not \"" + std::string(value) + "\"";
    plan.operations.push_back([range = *range](DumpContext& context) {
        std::string line;
        appendJsonString(line, context.screen.text(range.first, range.second));
        printLine(line);
        return std::optional<std::string>();
    });
    return std::nullopt;
}

std::optional<std::string> visibleRowsText(const DumpContext& context) {
    if (!request().visible) return std::nullopt;
    std::string out;
    for (const Row& row : context.screen.visibleRows(*request().visible))
        out += rowText(row) + '\n';
    return out;
}

void addHistoryJson(std::string& json, const DumpContext& context) {
    const HistoryRequest& history = request();
    // Each field starts with a comma because it follows the last member of the dump, so the dump
    // must already have one.
    std::string fields;
    if (history.resized) {
        fields += ",\n\"topRow\":";
        if (history.topRow)
            appendJsonInt(fields, *history.topRow);
        else
            fields += "null";
    }
    if (history.visible) {
        // Each row with the line record of the absolute row it shows.
        const TerminalScreen& screen = context.screen;
        const std::vector<Row> rows = screen.visibleRows(*history.visible);
        // Absolute rows count from the oldest scrollback row, with the grid following the history.
        // With 100 history rows and an offset of 10, first is 90: rows 90 to 99 come from the
        // scrollback and row 100 is lines[0]. An offset beyond the history starts at 0.
        const std::int64_t first =
            std::max<std::int64_t>(screen.historyCount() - *history.visible, 0);
        std::vector<LineInfo> lines;
        for (std::int64_t r = first; r < first + static_cast<std::int64_t>(rows.size()); ++r)
            lines.push_back(
                r < screen.historyCount()
                    ? screen.scrollback[static_cast<std::size_t>(r)].info()
                    : screen.lines[static_cast<std::size_t>(r - screen.historyCount())]);
        fields += ",\n\"visible\":";
        fields += rowsJson(rows, lines, context.settings.cells);
    }
    // The dump is one object: the fields go in before its closing brace.
    const std::size_t close = json.rfind('}');
    if (close == std::string::npos) return;
    // Steps back over the newlines before the brace, so that the leading comma lands directly
    // after the last value.
    std::size_t insert = close;
    while (insert > 0 && json[insert - 1] == '\n') --insert;
    json.insert(insert, fields);
}

}  // namespace plumvane
