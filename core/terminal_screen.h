// TerminalScreen: the emulation core. One plain value holding the grid, cursor, modes, rendition,
// parser state, the saved primary screen and the scrollback history. It never fails, never
// produces output and knows nothing of the session or of drawing. This is the only core header
// the other layers include.
//
// Grid layout (one std::vector<Cell> per row, LineInfo per row):
//   row 0  | h | i |   |   |    extent 2    wrapped = false
//   row 1  | a | b | c | d |    extent 4    wrapped = true   <- continues on row 2
//   row 2  | e |   |   |   |    extent 1    wrapped = false
// Every cell at or after extent is the default blank cell. Scrolling moves whole rows (the
// vectors), never the cells of rows that only move.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/archived_row.h"
#include "core/cell.h"
#include "core/effective_colours.h"
#include "core/printed_rows.h"

namespace plumvane {

using Row = std::vector<Cell>;

class TerminalScreen {
public:
    using Cell = plumvane::Cell;
    using Color = plumvane::Color;
    using Position = plumvane::Position;
    using Cursor = plumvane::Cursor;
    using LineInfo = plumvane::LineInfo;

    // The primary screen, kept aside while the alternate screen is shown.
    struct Grid {
        std::vector<Row> cells;
        std::vector<LineInfo> lines;
        Cursor cursor;
        std::optional<Position> savedCursor;
        bool operator==(const Grid&) const = default;
    };

    enum class Escape : std::uint8_t { normal, escape, characterSet, csi, string, stringEscape };

    // Raw values are the private mode numbers that select them.
    enum class MouseTracking : std::int32_t { x10 = 9, button = 1000, drag = 1002, motion = 1003 };
    static std::optional<MouseTracking> mouseTrackingFromRaw(std::int64_t raw);

    // The event given to mouseReport. Button codes: left 0, middle 1, right 2; wheel codes 64-67.
    struct MouseEvent {
        enum class Kind : std::uint8_t { press, release, moved, wheel };
        Kind kind = Kind::press;
        std::optional<std::int64_t> code;  // none only for motion without a button
        bool operator==(const MouseEvent&) const = default;
    };

    // The values taken from a control sequence's parameter bytes.
    struct Parameters {
        bool isPrivate = false;  // the first byte was '?', which is not part of `text`
        std::string_view text;   // the rest, still split at ';' (the pieces)
        std::int64_t p0 = 0;     // first value, 0 when missing
        std::int64_t p1 = 0;     // second value when there are at least two pieces, else 0
        std::int64_t n = 1;      // p0 limited to 1...65535
        std::size_t pieceCount = 1;
    };

    // Sizes are clamped into 1...maxColumns and 1...maxRows: far beyond any real window, and it
    // keeps every size and offset computation inside 64 bits.
    static constexpr std::int64_t maxColumns = 65535;
    static constexpr std::int64_t maxRows = 65535;
    // Bytes of one control sequence's parameters that are kept; the rest are dropped.
    static constexpr std::size_t maxParameterBytes = 128;

    TerminalScreen(std::int64_t columns, std::int64_t rows);

    // ---- Fields, in the documented order. Readers outside the core use them directly. ----
    std::vector<Row> cells;
    std::int64_t columns = 1;
    std::int64_t row = 0;
    std::int64_t column = 0;
    bool cursorVisible = true;
    bool applicationCursorKeys = false;
    bool bracketedPaste = false;
    std::optional<MouseTracking> mouseTracking;
    bool sgrMouse = false;
    std::int64_t screenEpoch = 0;
    std::vector<LineInfo> lines;
    ArchivedRows scrollback;
    ArchivedRows resizeTail;  // a stack: its last element is the row directly below the grid
    Cell rendition;
    bool inverse = false;
    bool bold = false;
    bool wrapPending = false;
    std::int64_t scrollTop = 0;
    std::int64_t scrollBottom = 0;
    std::optional<Position> savedCursor;
    std::optional<Grid> normalScreen;
    Escape escape = Escape::normal;
    std::vector<std::uint8_t> parameters;
    std::vector<std::uint8_t> utf8;
    std::int64_t utf8Length = 0;

    bool operator==(const TerminalScreen&) const = default;

    std::int64_t rowCount() const { return static_cast<std::int64_t>(cells.size()); }

    // ---- Screen model and character output ----
    void put(CellText text);
    // The same as one put per byte for a run of printable ASCII (0x20...0x7E), written a row
    // segment at a time.
    void putASCII(std::span<const std::uint8_t> bytes);
    // Inside a feed, rows blanked are written in full only when something reads or writes their
    // cells, or when the feed ends: redraws blank most rows again before anything else touches
    // them. Every path that touches the cells of a row calls this first; it does nothing unless
    // the row's record has a staleEnd.
    void writeStaleRow(std::int64_t index) {
        if (lines[static_cast<std::size_t>(index)].staleEnd > 0) writeStaleCells(index);
    }
    // The same before cells [from, to) of the cursor's row are written, where text goes into a
    // row that is blanked again more often than anything else reads it: the row stays stale,
    // with only the cells between what was written and these written out. The caller writes
    // every cell of [from, to): they may be left as they were.
    void writeIntoStaleRow(std::int64_t index, std::int64_t from, std::int64_t to) {
        if (lines[static_cast<std::size_t>(index)].staleEnd > 0) widenStaleWindow(index, from, to);
    }
    void lineFeed(bool wrapped);
    // Inline: redraws place the cursor before nearly every operation.
    void setCursor(std::int64_t toRow, std::int64_t toColumn) {
        row = std::clamp<std::int64_t>(toRow, 0, rowCount() - 1);
        column = std::clamp<std::int64_t>(toColumn, 0, columns - 1);
        wrapPending = false;
    }
    void scrollRegion(std::int64_t top, std::int64_t count, bool archive, bool wrap);
    void erase(std::int64_t row, std::int64_t from, std::int64_t to);
    void breakWrapAbove(std::int64_t row);
    void discardResizeTail();
    // Inline, as every erase, shift and scroll works it out first.
    Cell eraseCell() const {
        const auto [foreground, background] = effectiveColors();
        return Cell{rendition.text, foreground, background};
    }
    // The rendition's colours after bold brightening and inverse swapping.
    std::pair<Color, Color> effectiveColors() const {
        return effectiveColours(rendition.foreground, rendition.background, bold, inverse);
    }

    // ---- Parser ----
    // Returns true when a byte of the chunk did something visible.
    bool feed(std::span<const std::uint8_t> bytes);
    bool feed(std::string_view bytes) {
        return feed(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    }
    Parameters parseParameters() const;
    // The same for a parameter text held elsewhere (a whole sequence inside a chunk).
    static Parameters parseParameters(std::string_view text);

    // ---- Control functions and modes ----
    void saveCursor();
    void restoreCursor();
    void reset();
    bool dispatchControlSequence(std::uint8_t final);
    bool dispatchControlSequence(std::uint8_t final, std::string_view parameterText);
    bool setModes(const Parameters& values, bool set);
    void insertCharacters(std::int64_t n);
    void deleteCharacters(std::int64_t n);
    void selectGraphicRendition(std::string_view pieces);

    // ---- Scrollback ----
    // Rows above the grid that a view can scroll to: 0 while the alternate screen is shown.
    std::int64_t historyCount() const {
        return normalScreen ? 0 : static_cast<std::int64_t>(scrollback.size());
    }

    // ---- Resize and reflow ----
    std::optional<std::int64_t> resize(std::int64_t columns,
                                       std::int64_t rows,
                                       std::optional<std::int64_t> topRow);
    Grid changeHeight(Grid grid, std::int64_t rows);
    std::pair<Grid, std::optional<std::int64_t>> reflow(Grid grid,
                                                        std::int64_t columns,
                                                        std::int64_t rows,
                                                        std::optional<std::int64_t> topRow);
    void fitAlternateScreen(std::int64_t columns, std::int64_t rows);

    // ---- Snapshot and selection queries (absolute rows: history, then grid) ----
    std::vector<Row> visibleRows(std::int64_t scrollOffset) const;
    // The same rows written into `rows`, reusing its storage: drawing every frame allocates
    // nothing once the rows have their size.
    void visibleRowsInto(std::int64_t scrollOffset, std::vector<Row>& rows) const;
    std::int64_t rowWidth(std::int64_t row) const;
    std::pair<Position, Position> wordRange(std::int64_t row, std::int64_t column) const;
    std::string text(Position from, Position to) const;

    // ---- Mouse reports ----
    std::optional<std::string> mouseReport(MouseEvent event,
                                           std::int64_t row,
                                           std::int64_t column,
                                           int modifiers) const;

private:
    // Rows kept from the last alternate screen, so that switching screens reuses their storage
    // and blanks only what was written instead of allocating and filling a whole grid each time.
    // A cache, not part of the value: it compares equal always and is not copied.
    struct SpareGrid {
        std::vector<Row> cells;
        std::vector<LineInfo> lines;
        SpareGrid() = default;
        SpareGrid(const SpareGrid&) {}
        SpareGrid(SpareGrid&&) noexcept = default;
        SpareGrid& operator=(const SpareGrid&) {
            cells.clear();
            lines.clear();
            return *this;
        }
        SpareGrid& operator=(SpareGrid&&) noexcept = default;
        bool operator==(const SpareGrid&) const { return true; }
    };

    // Parser steps, one per state (parser.cpp).
    bool step(std::uint8_t byte);
    bool stepNormal(std::uint8_t byte);
    bool stepEscape(std::uint8_t byte);
    bool stepControlSequence(std::uint8_t byte);
    bool stepString(std::uint8_t byte);
    bool stepStringEscape(std::uint8_t byte);
    bool continueUtf8(std::uint8_t byte);
    std::size_t putPrintableRun(std::span<const std::uint8_t> bytes);
    // Whole units found inside one chunk, taken in one go; 0 when the bytes do not start one
    // (the byte-by-byte steps then handle them, whatever they are).
    std::size_t putWholeCharacter(std::span<const std::uint8_t> bytes);
    std::size_t wholeControlSequence(std::span<const std::uint8_t> bytes, bool& changed);
    std::size_t shortControlSequence(std::span<const std::uint8_t> bytes, bool& changed);
    std::size_t takeControlSequence(std::span<const std::uint8_t> bytes,
                                    std::size_t length,
                                    std::uint8_t final,
                                    bool wordsInChunk,
                                    bool& changed);
    // Whole control sequences and the texts between them, from an ESC on.
    std::size_t wholeControlSequences(std::span<const std::uint8_t> bytes, bool& changed);
    // A whole SGR sequence of plain numbers, its parameters ending at `parametersAt` (or
    // unknownParameterEnd when that was not found in sixteen bytes), or coloured output from it
    // on (sgr.cpp): the same 0 or length as the functions above.
    std::size_t takeRendition(std::span<const std::uint8_t> bytes,
                              std::size_t parametersAt,
                              bool& changed);

    // A run of plain text that scrolls its whole scroll region away has the rows that leave it
    // archived (or dropped, inside a region) straight from the bytes (archive_ahead.cpp).
    // `taken` bytes were consumed, 0 when the run scrolls too little; `scanned` is the length of
    // the run, which needs no second look.
    struct ArchivedAhead {
        std::size_t taken = 0;
        std::size_t scanned = 0;
    };
    bool canArchiveAhead() const;
    ArchivedAhead archiveAhead(std::span<const std::uint8_t> bytes);
    // The same for coloured output, from a whole SGR sequence on: SGR sequences of plain
    // numbers, printable ASCII, CR and line feeds (coloured_ahead.cpp). Returns the bytes taken,
    // 0 for none.
    std::size_t archiveColouredAhead(std::span<const std::uint8_t> bytes, bool& changed);

    // Screen primitives (terminal_screen.cpp). `isDefault` says whether `blank` is the default
    // blank cell: callers that blank many rows work it out once.
    static bool isDefaultBlank(const Cell& cell) {
        // Cheaper than comparing with Cell::blank(): " " is the only text with ' ' first and
        // nothing after it.
        return cell.text.isSpace() && cell.foreground == Color::defaultForeground() &&
               cell.background == Color::defaultBackground();
    }
    void blankRow(std::int64_t index, const Cell& blank, bool isDefault);
    // The same for rows [first, end), in one loop.
    void blankRows(std::int64_t first, std::int64_t end, const Cell& blank, bool isDefault);
    // Every cell but the first and those written since the row was blanked; the cells before
    // `from`, which the caller overwrites, may be left as they are.
    void writeStaleCells(std::int64_t index, std::int64_t from = 1);
    // Whether every cell of a row from `column` on is known to be its first cell, without
    // reading them: the row is uniform, or stale with nothing written from there on.
    static bool firstCellFrom(const LineInfo& line, std::int64_t column) {
        return line.uniform || (line.staleEnd > 0 && column >= line.writtenTo);
    }
    // Writes `blank` into columns [from, to) of row `index`, leaving a stale row stale.
    void fillRun(std::int64_t index, std::int64_t from, std::int64_t to, const Cell& blank);
    void widenStaleWindow(std::int64_t index, std::int64_t from, std::int64_t to);
    // Cells [from, to) of a stale row take its first cell again; returns whether the row then
    // holds its first cell everywhere.
    bool unwriteStaleCells(std::int64_t index, std::int64_t from, std::int64_t to);
    void writeStaleRows() { writeStaleRows(0, rowCount()); }
    void writeStaleRows(std::int64_t from, std::int64_t to);
    void eraseWith(
        std::int64_t row, std::int64_t from, std::int64_t to, const Cell& blank, bool isDefault);
    void archiveRow(std::int64_t index);
    // Control functions (control_functions.cpp).
    bool escapeFunction(std::uint8_t final);
    // A sequence other than SGR and the private ones from its first two values and the number
    // of its pieces (see Parameters), read already by the parser: no function chosen here needs
    // more of its text.
    bool dispatchControlFunction(std::uint8_t final,
                                 std::int64_t first,
                                 std::int64_t second,
                                 std::size_t pieces);
    bool controlFunction(std::uint8_t final,
                         std::int64_t first,
                         std::int64_t second,
                         std::size_t pieces);
    void reverseIndex();
    bool eraseInDisplay(std::int64_t mode);
    bool eraseInLine(std::int64_t mode);
    bool setScrollRegion(const Parameters& p);
    void enterAlternateScreen();
    void leaveAlternateScreen();
    void resetScrollRegion();
    void clearNewestArchivedWrap();

    // Whether blanked rows may be left stale: only while a feed runs, which writes every stale
    // row before it returns, so no reader and no comparison ever sees one. Not part of the value.
    struct StaleBlanks {
        bool allowed = false;
        bool operator==(const StaleBlanks&) const { return true; }
    };
    // Allows them for its lifetime, and writes every stale row when it ends (parser.cpp).
    class StaleBlanksScope;

    SpareGrid spareGrid_;
    // The texts of the rows the last plain run wrote into the grid (archive_ahead.cpp).
    PrintedRows printedRows_;
    StaleBlanks staleBlanks_;
};

}  // namespace plumvane
