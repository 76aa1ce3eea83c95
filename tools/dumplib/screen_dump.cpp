/*
 * Turns a terminal screen into plain text or into one JSON object, reading the screen without
 * changing it. Both forms take their row text from the same pair of functions, one for grid cells
 * and one for archived rows. The JSON is built by appending to a single string in a fixed order.
 * The helpers write fragments, some with a leading comma or an unclosed brace, so their callers
 * must add the matching piece before or after them.
 */
#include "tools/dumplib/screen_dump.h"

#include <cstdio>
#include <string_view>

#include "core/archived_text.h"
#include "tools/dumplib/json_text.h"

namespace plumvane {

namespace {

std::string_view escapeName(TerminalScreen::Escape escape) {
    using Escape = TerminalScreen::Escape;
    switch (escape) {
        case Escape::normal: return "normal";
        case Escape::escape: return "escape";
        case Escape::characterSet: return "characterSet";
        case Escape::csi: return "csi";
        case Escape::string: return "string";
        case Escape::stringEscape: return "stringEscape";
    }
    // Reached only by a value the switch does not list. Leaving out a default case lets a compiler
    // warn when an enumerator has no name here.
    return "normal";
}

std::string_view mouseTrackingName(TerminalScreen::MouseTracking tracking) {
    using MouseTracking = TerminalScreen::MouseTracking;
    switch (tracking) {
        case MouseTracking::x10: return "x10";
        case MouseTracking::button: return "button";
        case MouseTracking::drag: return "drag";
        case MouseTracking::motion: return "motion";
    }
    return "x10";
}

// The kinds stay distinct in the output: the defaults are the strings "fg" and "bg", an indexed
// colour is a bare number and an RGB colour is a string that starts with #.
void appendColor(std::string& out, Color color) {
    switch (color.kind()) {
        case Color::Kind::defaultForeground: out += "\"fg\""; return;
        case Color::Kind::defaultBackground: out += "\"bg\""; return;
        case Color::Kind::indexed: appendJsonInt(out, color.index()); return;
        case Color::Kind::rgb: {
            char hex[16];
            // Padding to six digits keeps leading zeros, so the value 0xff becomes "#0000ff". Even
            // eight digits would fit: with the quotes, the # and the terminator they take 12
            // bytes.
            std::snprintf(hex, sizeof hex, "\"#%06x\"", static_cast<unsigned>(color.value()));
            out += hex;
            return;
        }
    }
}

// Writes no comma ahead of the member name, unlike appendCellTexts, because appendRowHead has
// already left one. Each entry is a column, then the foreground and the background.
void appendStyles(std::string& out, std::span<const StyleChange> styles) {
    out += "\"styles\":[";
    for (std::size_t i = 0; i < styles.size(); ++i) {
        if (i > 0) out += ',';
        out += '[';
        appendJsonInt(out, styles[i].column);
        out += ',';
        appendColor(out, styles[i].foreground);
        out += ',';
        appendColor(out, styles[i].background);
        out += ']';
    }
    out += ']';
}

void appendCellTexts(std::string& out, std::span<const Cell> cells) {
    out += ",\"cells\":[";
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) out += ',';
        appendJsonString(out, cells[i].text.view());
    }
    out += ']';
}

// Leaves the object open and ends with a comma, so the caller must write another member next and
// close the brace itself.
void appendRowHead(std::string& out, const std::string& text, std::int64_t width, LineInfo info) {
    out += "{\"text\":";
    appendJsonString(out, text);
    out += ",\"width\":";
    appendJsonInt(out, width);
    out += ",\"extent\":";
    appendJsonInt(out, info.extent);
    out += ",\"wrapped\":";
    appendJsonBool(out, info.wrapped);
    out += ',';
}

// A grid row's colour runs are the ones archiving it would store, so the two always agree.
void appendGridRow(std::string& out, const Row& cells, LineInfo info, bool withCells) {
    const auto width = static_cast<std::int64_t>(cells.size());
    appendRowHead(out, rowText(cells), width, info);
    // The temporary row lives until appendStyles returns, so a view into its styles still holds
    // during the call.
    appendStyles(out, ArchivedRow(cells, width, info).styles());
    if (withCells) appendCellTexts(out, cells);
    out += '}';
}

// Adds to the members of a grid row the plain-ASCII flag and the stored bytes in hex, so two rows
// with equal text but different encodings can be told apart.
void appendArchivedRow(std::string& out, const ArchivedRow& row, bool withCells) {
    appendRowHead(out, rowText(row), row.width(), row.info());
    appendStyles(out, row.styles());
    out += ",\"isPlainASCII\":";
    appendJsonBool(out, row.isPlainASCII());
    out += ",\"encoded\":\"";
    static constexpr char digits[] = "0123456789abcdef";
    for (std::uint8_t byte : row.text()) {
        // High half first, two digits for each byte: 0x1B is written 1b.
        out += digits[byte >> 4];
        out += digits[byte & 0xF];
    }
    out += '"';
    if (withCells) appendCellTexts(out, row.restoredCells());
    out += '}';
}

// Arrays of rows are written one row per line, so that dumps diff well.
void appendGrid(std::string& out,
                const std::vector<Row>& cells,
                const std::vector<LineInfo>& lines,
                bool withCells) {
    out += '[';
    for (std::size_t r = 0; r < cells.size(); ++r) {
        out += r == 0 ? "\n  " : ",\n  ";
        // `lines` may be shorter than `cells`: a row without a record gets a default one. Surplus
        // records are ignored.
        appendGridRow(out, cells[r], r < lines.size() ? lines[r] : LineInfo{}, withCells);
    }
    out += ']';
}

void appendArchivedRows(std::string& out, const ArchivedRows& rows, bool withCells) {
    out += '[';
    for (std::size_t r = 0; r < rows.size(); ++r) {
        out += r == 0 ? "\n  " : ",\n  ";
        appendArchivedRow(out, rows[r], withCells);
    }
    out += ']';
}

void appendPosition(std::string& out, const std::optional<Position>& position) {
    if (!position) {
        out += "null";
        return;
    }
    out += "{\"row\":";
    appendJsonInt(out, position->row);
    out += ",\"column\":";
    appendJsonInt(out, position->column);
    out += '}';
}

// Stops before the closing brace. dumpJson adds "visible" to the current cursor first, but closes
// the normal screen's cursor straight away.
void appendCursor(std::string& out, const Cursor& cursor) {
    out += "{\"row\":";
    appendJsonInt(out, cursor.row);
    out += ",\"column\":";
    appendJsonInt(out, cursor.column);
    out += ",\"wrapPending\":";
    appendJsonBool(out, cursor.wrapPending);
}

// Starts a top-level member on its own line.
void key(std::string& out, std::string_view name) {
    // A comma is needed unless `out` holds just the opening brace, which is what a size of 1
    // means. The string must therefore begin with that brace and hold nothing before it. The name
    // is written unescaped, so it must need no escaping.
    out += out.size() > 1 ? ",\n\"" : "\n\"";
    out += name;
    out += "\":";
}

// These become top-level members of the dump, not a nested object. The alternate screen has no
// flag of its own here: it counts as on while a saved normal screen exists.
void appendModes(std::string& out, const TerminalScreen& screen) {
    const std::pair<std::string_view, bool> flags[] = {
        {"applicationCursorKeys", screen.applicationCursorKeys},
        {"bracketedPaste", screen.bracketedPaste},
        {"sgrMouse", screen.sgrMouse},
        {"bold", screen.bold},
        {"inverse", screen.inverse},
        {"alternateScreen", screen.normalScreen.has_value()},
    };
    for (const auto& [name, value] : flags) {
        key(out, name);
        appendJsonBool(out, value);
    }
    key(out, "mouseTracking");
    if (screen.mouseTracking) {
        out += '"';
        out += mouseTrackingName(*screen.mouseTracking);
        out += '"';
    } else {
        out += "null";
    }
}

}  // namespace

std::string rowText(std::span<const Cell> cells) {
    // Walking back from the right drops trailing spaces only: cells "a", " ", "b", " " give "a b",
    // and a row of nothing but spaces gives an empty string.
    std::size_t end = cells.size();
    while (end > 0 && cells[end - 1].text.isSpace()) --end;
    std::string text;
    for (std::size_t i = 0; i < end; ++i) text += cells[i].text.view();
    return text;
}

// The encoded text already stops at the last cell that is not " ".
std::string rowText(const ArchivedRow& row) {
    std::string text;
    for (ArchivedCellWalker walker(row.text()); !walker.done();)
        text += walker.next().cellText().view();
    return text;
}

std::vector<std::string> gridTexts(const TerminalScreen& screen) {
    std::vector<std::string> texts;
    texts.reserve(screen.cells.size());
    for (const Row& row : screen.cells) texts.push_back(rowText(row));
    return texts;
}

std::vector<std::string> scrollbackTexts(const TerminalScreen& screen) {
    std::vector<std::string> texts;
    texts.reserve(screen.scrollback.size());
    for (const ArchivedRow& row : screen.scrollback) texts.push_back(rowText(row));
    return texts;
}

std::string rowsJson(const std::vector<Row>& cells,
                     const std::vector<LineInfo>& lines,
                     bool withCells) {
    std::string out;
    appendGrid(out, cells, lines, withCells);
    return out;
}

// Every row ends in a newline, the last one too, so blank rows still show as empty lines and the
// line count matches the row count.
std::string dumpText(const TerminalScreen& screen, bool history) {
    std::string out;
    if (history)
        for (const std::string& line : scrollbackTexts(screen)) out += line + '\n';
    for (const std::string& line : gridTexts(screen)) out += line + '\n';
    return out;
}

std::string dumpJson(const TerminalScreen& screen, bool cells) {
    std::string out = "{";
    key(out, "columns");
    appendJsonInt(out, screen.columns);
    key(out, "rows");
    appendJsonInt(out, screen.rowCount());
    key(out, "cursor");
    // The screen keeps its cursor in separate fields; gathering them into a Cursor lets one writer
    // serve this and the saved normal screen.
    appendCursor(out, Cursor{screen.row, screen.column, screen.wrapPending});
    out += ",\"visible\":";
    appendJsonBool(out, screen.cursorVisible);
    out += '}';
    key(out, "savedCursor");
    appendPosition(out, screen.savedCursor);
    key(out, "scrollTop");
    appendJsonInt(out, screen.scrollTop);
    key(out, "scrollBottom");
    appendJsonInt(out, screen.scrollBottom);
    appendModes(out, screen);
    key(out, "foreground");
    appendColor(out, screen.rendition.foreground);
    key(out, "background");
    appendColor(out, screen.rendition.background);
    key(out, "escape");
    appendJsonString(out, escapeName(screen.escape));
    key(out, "screenEpoch");
    appendJsonInt(out, screen.screenEpoch);
    key(out, "historyCount");
    appendJsonInt(out, screen.historyCount());
    key(out, "grid");
    appendGrid(out, screen.cells, screen.lines, cells);
    key(out, "normalScreen");
    if (const auto& normal = screen.normalScreen) {
        out += "{\"grid\":";
        appendGrid(out, normal->cells, normal->lines, cells);
        out += ",\n \"cursor\":";
        appendCursor(out, normal->cursor);
        // The first brace closes the cursor object that appendCursor left open, which makes the
        // saved cursor its sibling inside normalScreen.
        out += "},\"savedCursor\":";
        appendPosition(out, normal->savedCursor);
        out += '}';
    } else {
        out += "null";
    }
    key(out, "scrollback");
    appendArchivedRows(out, screen.scrollback, cells);
    key(out, "resizeTail");
    appendArchivedRows(out, screen.resizeTail, cells);
    out += "\n}\n";
    return out;
}

}  // namespace plumvane
