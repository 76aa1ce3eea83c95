/*
 * Checks a whole TerminalScreen for internal consistency and describes the first broken rule in
 * words. checkInvariants walks the live grid, the cursors, the scroll region, the saved primary
 * screen, the archived rows and the parser state, passing one Checker to a helper for each part.
 * The Checker keeps the first failure and ignores later ones, so loops stop early and the message
 * names the earliest problem. The screen is only read, and it must be between feeds, because rows
 * may be stale during one.
 */
#include "tests/support/invariants.h"

#include <sstream>

#include "core/archived_text.h"

namespace plumvane {

// Accepts only strict UTF-8: no overlong forms, no surrogates and nothing above U+10FFFF. Empty
// text passes, so callers that need content must test for that themselves.
bool isWellFormedUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Zero marks bytes that cannot start a character: continuation bytes, 0xC0 and 0xC1, which
        // could only begin overlong forms, and everything from 0xF5 up.
        std::size_t length = lead < 0x80                    ? 1
                             : lead >= 0xC2 && lead <= 0xDF ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
        // Testing the length first keeps the reads below in bounds: E2 82 at the end of the text
        // announces three bytes but has two, so it fails here.
        if (length == 0 || i + length > text.size()) return false;
        if (length > 1) {
            const auto second = static_cast<unsigned char>(text[i + 1]);
            // Four lead bytes narrow the range of the second byte. E0 80 and F0 80 would be
            // overlong, ED A0 would start a surrogate, and F4 90 would be U+110000, just past the
            // last code point.
            unsigned char low = 0x80, high = 0xBF;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
            if (second < low || second > high) return false;
            for (std::size_t k = 2; k < length; ++k) {
                const auto next = static_cast<unsigned char>(text[i + k]);
                if (next < 0x80 || next > 0xBF) return false;
            }
        }
        i += length;
    }
    return true;
}

namespace {

// Collects the first failure; later checks are skipped once one failed.
class Checker {
public:
    bool ok() const { return !failure_; }
    // Moves the failure out, so it can be called only on a Checker that is being given up.
    std::optional<std::string> result() && { return std::move(failure_); }

    // The message is put together only on failure, but the arguments are evaluated on every call,
    // so they must be valid even when the condition holds.
    template <typename... Parts>
    void require(bool condition, const Parts&... parts) {
        if (condition || failure_) return;
        std::ostringstream message;
        (message << ... << parts);
        failure_ = message.str();
    }

private:
    // Empty as long as every check has passed.
    std::optional<std::string> failure_;
};

// Checks a grid and its line records together; both the live grid and the saved primary one go
// through here. The label in where opens each message.
void checkRows(Checker& check,
               std::string_view where,
               const std::vector<Row>& cells,
               const std::vector<LineInfo>& lines,
               std::int64_t columns) {
    check.require(!cells.empty(), where, ": no rows");
    check.require(cells.size() == lines.size(), where, ": ", cells.size(), " rows but ",
                  lines.size(), " line records");
    // A failed check does not return, so the loop tests ok() itself: with three rows but two line
    // records it is never entered.
    for (std::size_t r = 0; r < cells.size() && r < lines.size() && check.ok(); ++r) {
        const Row& row = cells[r];
        const LineInfo& line = lines[r];
        // A row of the wrong width also ends the check here, since the cell loop below starts only
        // while no check has failed.
        check.require(static_cast<std::int64_t>(row.size()) == columns, where, " row ", r, ": ",
                      row.size(), " cells, columns is ", columns);
        // The extent is a count of cells, not an index, so it may equal the number of columns when
        // the row is full.
        check.require(line.extent >= 0 && line.extent <= columns, where, " row ", r, ": extent ",
                      line.extent, " outside 0...", columns);
        check.require(line.staleEnd == 0, where, " row ", r, ": left stale (staleEnd ",
                      line.staleEnd, ") outside a feed");
        for (std::size_t c = 0; c < row.size() && check.ok(); ++c) {
            // One ASCII byte is the common case, and the fuzzers run this after every operation.
            const CellText& text = row[c].text;
            const auto ascii = static_cast<unsigned char>(text.singleByte());
            const bool wellFormed =
                (ascii != 0 && ascii < 0x80) || (!text.empty() && isWellFormedUtf8(text.view()));
            check.require(wellFormed, where, " row ", r, " column ", c,
                          ": cell text is not 1...12 bytes of UTF-8");
            // With extent 3 in a row of 5, columns 3 and 4 must equal the blank cell as a whole,
            // not just lack text.
            check.require(static_cast<std::int64_t>(c) < line.extent || row[c] == Cell::blank(),
                          where, " row ", r, " column ", c, ": non-blank cell at or after extent ",
                          line.extent);
            // Together with the check above, a uniform row whose extent is less than the columns
            // must be blank throughout.
            check.require(!line.uniform || row[c] == row.front(), where, " row ", r, " column ", c,
                          ": the row is marked uniform but differs from its first cell");
        }
    }
}

// Positions count from zero: on an 80x24 grid the last valid one is row 23, column 79. A column
// equal to the width is rejected even when a wrap is pending, as that state has its own flag.
void checkCursor(Checker& check,
                 std::string_view where,
                 std::int64_t row,
                 std::int64_t column,
                 std::int64_t rows,
                 std::int64_t columns) {
    check.require(row >= 0 && row < rows && column >= 0 && column < columns, where, " (", row, ", ",
                  column, ") outside the ", columns, "x", rows, " grid");
}

// Unlike a grid, an archive may be empty.
void checkArchivedRows(Checker& check,
                       std::string_view where,
                       const ArchivedRows& rows,
                       std::int64_t columns) {
    for (std::size_t i = 0; i < rows.size() && check.ok(); ++i) {
        const ArchivedRow& row = rows[i];
        // Archived rows must have the current width, so a change of columns has to bring them
        // along.
        check.require(row.width() == columns, where, " row ", i, ": width ", row.width(),
                      ", columns is ", columns);
        check.require(row.info().extent >= 0 && row.info().extent <= row.width(), where, " row ", i,
                      ": extent ", row.info().extent, " outside 0...", row.width());
        std::int64_t cellCount = 0;
        // A cell can take several bytes, so the cells are counted by walking the text rather than
        // from its size.
        for (ArchivedCellWalker walker(row.text()); !walker.done(); walker.next()) ++cellCount;
        check.require(cellCount <= row.width(), where, " row ", i, ": text holds ", cellCount,
                      " cells, width ", row.width());
        // As on the grid, no cell at or after the extent holds text; rewrapping relies on it.
        check.require(cellCount <= row.info().extent, where, " row ", i, ": text holds ", cellCount,
                      " cells, extent ", row.info().extent);
        // Starting at -1 allows a change in column 0. Columns must strictly increase: 0, 5, 5
        // fails at the second 5.
        std::int64_t previous = -1;
        for (const StyleChange& style : row.styles()) {
            check.require(style.column > previous && style.column < row.width(), where, " row ", i,
                          ": style column ", style.column, " after ", previous, ", width ",
                          row.width());
            previous = style.column;
        }
        // The flag rules out style changes as well as control bytes, DEL and anything above it.
        // The byte is converted to int so that the message shows a number and not a character.
        if (row.isPlainASCII()) {
            check.require(row.styles().empty(), where, " row ", i, ": plain ASCII with styles");
            for (std::uint8_t byte : row.text())
                check.require(byte >= 0x20 && byte <= 0x7E, where, " row ", i,
                              ": plain ASCII holds byte ", int{byte});
        }
    }
}

void checkParser(Checker& check, const TerminalScreen& s) {
    check.require(s.parameters.size() <= TerminalScreen::maxParameterBytes, "parameters hold ",
                  s.parameters.size(), " bytes");
    // The full length of the sequence being collected, or 0 for none. A length of 1 is invalid,
    // since a single byte has nothing to wait for.
    const std::int64_t pending = s.utf8Length;
    check.require(pending == 0 || pending == 2 || pending == 3 || pending == 4, "utf8Length ",
                  pending);
    if (pending == 0) {
        check.require(s.utf8.empty(), "utf8 keeps ", s.utf8.size(), " bytes with none pending");
    } else {
        check.require(s.escape == TerminalScreen::Escape::normal,
                      "a UTF-8 sequence is pending outside the normal state");
        // With a length of 3, one or two bytes may be waiting. A third would complete the
        // character, so it must not still be held.
        check.require(!s.utf8.empty() && static_cast<std::int64_t>(s.utf8.size()) < pending,
                      "pending UTF-8 holds ", s.utf8.size(), " of ", pending, " bytes");
    }
}

}  // namespace

// Returns nothing when every rule holds. The caller passes the epoch it saw earlier, so the last
// check can compare two moments in time.
std::optional<std::string> checkInvariants(const TerminalScreen& s, std::int64_t previousEpoch) {
    Checker check;
    check.require(s.columns >= 1, "columns ", s.columns);
    checkRows(check, "grid", s.cells, s.lines, s.columns);
    const std::int64_t rows = s.rowCount();
    checkCursor(check, "cursor", s.row, s.column, rows, s.columns);
    // A wrap can be pending only in the last column, which is 79 on a screen of 80.
    check.require(!s.wrapPending || s.column == s.columns - 1, "wrapPending at column ", s.column);
    if (s.savedCursor)
        checkCursor(check, "saved cursor", s.savedCursor->row, s.savedCursor->column, rows,
                    s.columns);
    // Both ends are inclusive: the full region on 24 rows is 0...23, and a region of one row is
    // allowed.
    check.require(0 <= s.scrollTop && s.scrollTop <= s.scrollBottom && s.scrollBottom <= rows - 1,
                  "scroll region ", s.scrollTop, "...", s.scrollBottom, " on ", rows, " rows");
    check.require(s.rendition.text == CellText::space(), "rendition text is not \" \"");
    // The saved primary screen must keep the same size as the live grid while the alternate one is
    // shown, and historyCount() must be zero for that time.
    if (s.normalScreen) {
        const TerminalScreen::Grid& grid = *s.normalScreen;
        checkRows(check, "saved primary", grid.cells, grid.lines, s.columns);
        check.require(static_cast<std::int64_t>(grid.cells.size()) == rows, "saved primary has ",
                      grid.cells.size(), " rows, the grid ", rows);
        checkCursor(check, "saved primary cursor", grid.cursor.row, grid.cursor.column, rows,
                    s.columns);
        check.require(!grid.cursor.wrapPending || grid.cursor.column == s.columns - 1,
                      "saved primary wrapPending at column ", grid.cursor.column);
        if (grid.savedCursor)
            checkCursor(check, "saved primary's saved cursor", grid.savedCursor->row,
                        grid.savedCursor->column, rows, s.columns);
        check.require(s.historyCount() == 0, "historyCount ", s.historyCount(),
                      " on the alternate screen");
    }
    checkArchivedRows(check, "scrollback", s.scrollback, s.columns);
    checkArchivedRows(check, "resize tail", s.resizeTail, s.columns);
    checkParser(check, s);
    // The epoch may stay the same between two checks but must not go back.
    check.require(s.screenEpoch >= previousEpoch, "screenEpoch went from ", previousEpoch, " to ",
                  s.screenEpoch);
    return std::move(check).result();
}

}  // namespace plumvane
