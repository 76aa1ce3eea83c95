// What the recognised sequences mean: the ESC functions, the values of a control sequence's
// parameters and the functions chosen by its final byte, the private modes, the alternate screen,
// save and restore, and full reset.
// Every cursor motion goes through setCursor, every blanking through erase or scrollRegion.
// Nothing here answers the host: status and attribute requests are ignored.
#include <algorithm>

#include "core/parameter_text.h"
#include "core/terminal_screen.h"

namespace plumvane {

bool TerminalScreen::escapeFunction(std::uint8_t final) {
    switch (final) {
        case '7': saveCursor(); return false;    // DECSC
        case '8': restoreCursor(); return true;  // DECRC
        case 'D': lineFeed(false); return true;  // IND
        case 'E':
            column = 0;
            lineFeed(false);
            return true;                        // NEL
        case 'M': reverseIndex(); return true;  // RI
        case 'c': reset(); return true;         // RIS
        default: return false;                  // not listed: ignored
    }
}

// Only the rendition-free position is saved: programs that need colours back set them again.
void TerminalScreen::saveCursor() { savedCursor = Position{row, column}; }

void TerminalScreen::restoreCursor() {
    const Position to = savedCursor.value_or(Position{});
    setCursor(to.row, to.column);
}

void TerminalScreen::reverseIndex() {
    wrapPending = false;
    if (row == scrollTop)
        scrollRegion(scrollTop, -1, false, false);
    else
        row = std::max<std::int64_t>(row - 1, 0);
}

// Everything but the width and the history starts afresh; the grid's rows are blanked in place
// (only what was written) rather than reallocated, so a stream of resets stays cheap.
void TerminalScreen::reset() {
    if (!scrollback.empty()) scrollback.back().setWrapped(false);
    ++screenEpoch;
    normalScreen.reset();
    for (std::int64_t r = 0; r < rowCount(); ++r) blankRow(r, Cell::blank(), true);
    row = 0;
    column = 0;
    cursorVisible = true;
    applicationCursorKeys = false;
    bracketedPaste = false;
    mouseTracking.reset();
    sgrMouse = false;
    resizeTail.clear();
    rendition = Cell::blank();
    inverse = false;
    bold = false;
    wrapPending = false;
    resetScrollRegion();
    savedCursor.reset();
    escape = Escape::normal;
    parameters.clear();
    utf8.clear();
    utf8Length = 0;
}

void TerminalScreen::resetScrollRegion() {
    scrollTop = 0;
    scrollBottom = rowCount() - 1;
}

namespace {

// Counts stop at 65535: far beyond any screen, and it keeps every sum with a position small.
[[gnu::always_inline]] inline std::int64_t countOf(std::int64_t value) {
    return std::clamp<std::int64_t>(value, 1, 65535);
}

// The one reading of parameter values, here with the control functions so that dispatching,
// which reads every sequence's parameters, has it inlined.
[[gnu::always_inline]] inline TerminalScreen::Parameters parametersOf(std::string_view text) {
    TerminalScreen::Parameters p;
    if (!text.empty() && text[0] == '?') {
        p.isPrivate = true;
        text.remove_prefix(1);
    }
    p.text = text;
    const LeadingValues values = readLeadingValues(text);
    p.pieceCount = values.pieces;
    p.p0 = values.first;
    p.p1 = values.second;
    p.n = countOf(p.p0);
    return p;
}

}  // namespace

TerminalScreen::Parameters TerminalScreen::parseParameters(std::string_view text) {
    return parametersOf(text);
}

// Intermediate bytes select no other function: they only spoil the piece they stand in. Only
// the functions that use the count work it out.
[[gnu::always_inline]] inline bool TerminalScreen::controlFunction(std::uint8_t final,
                                                                   std::int64_t first,
                                                                   std::int64_t second,
                                                                   std::size_t pieces) {
    const std::int64_t n = countOf(first);
    const std::int64_t last = columns - 1;
    switch (final) {
        case '@': insertCharacters(n); return true;         // ICH
        case 'A': setCursor(row - n, column); return true;  // CUU
        case 'B':
        case 'e': setCursor(row + n, column); return true;  // CUD, VPR
        case 'C':
        case 'a': setCursor(row, column + n); return true;  // CUF, HPR
        case 'D': setCursor(row, column - n); return true;  // CUB
        case 'E': setCursor(row + n, 0); return true;       // CNL
        case 'F': setCursor(row - n, 0); return true;       // CPL
        case 'G':
        case '`': setCursor(row, n - 1); return true;  // CHA, HPA
        case 'H':
        case 'f':  // CUP, HVP
            setCursor(n - 1, std::clamp<std::int64_t>(second, 1, last + 1) - 1);
            return true;
        case 'J': return eraseInDisplay(first);  // ED
        case 'K': return eraseInLine(first);     // EL
        case 'L':
        case 'M': {  // IL, DL
            if (row < scrollTop || row > scrollBottom) return false;
            scrollRegion(row, final == 'L' ? -n : n, false, false);
            return true;
        }
        case 'P': deleteCharacters(n); return true;                                // DCH
        case 'S': scrollRegion(scrollTop, n, true, false); return true;            // SU
        case 'T': scrollRegion(scrollTop, -n, false, false); return true;          // SD
        case 'X': erase(row, column, std::min(column + n, columns)); return true;  // ECH
        case 'd': setCursor(n - 1, column); return true;                           // VPA
        case 'r': return setScrollRegion({false, {}, first, second, n, pieces});   // DECSTBM
        case 's': saveCursor(); return false;                                      // SCOSC
        case 'u': restoreCursor(); return true;                                    // SCORC
        default: return false;  // not listed (DA, DSR, tab stops, modes without ?): ignored
    }
}

bool TerminalScreen::dispatchControlSequence(std::uint8_t final) {
    return dispatchControlSequence(
        final,
        std::string_view(reinterpret_cast<const char*>(parameters.data()), parameters.size()));
}

bool TerminalScreen::dispatchControlSequence(std::uint8_t final, std::string_view text) {
    // SGR, by far the most frequent sequence, reads the pieces themselves: the values below
    // would be worked out for nothing. A private SGR does nothing, like every private final
    // other than h and l.
    if (final == 'm') {  // SGR
        if (text.empty() || text[0] != '?') selectGraphicRendition(text);
        return false;
    }
    const Parameters p = parametersOf(text);
    if (p.isPrivate) return (final == 'h' || final == 'l') && setModes(p, final == 'h');
    return controlFunction(final, p.p0, p.p1, p.pieceCount);
}

bool TerminalScreen::dispatchControlFunction(std::uint8_t final,
                                             std::int64_t first,
                                             std::int64_t second,
                                             std::size_t pieces) {
    return controlFunction(final, first, second, pieces);
}

bool TerminalScreen::eraseInLine(std::int64_t mode) {
    switch (mode) {
        case 0: erase(row, column, columns); return true;
        case 1: erase(row, 0, column + 1); return true;
        case 2: erase(row, 0, columns); return true;
        default: return false;
    }
}

// Clearing the screen also ends the continuation from the history into row 0, and drops the rows
// a shrink kept below the screen: what was below is gone, so growing back must not bring it.
bool TerminalScreen::eraseInDisplay(std::int64_t mode) {
    const std::int64_t last = rowCount() - 1;
    const Cell blank = eraseCell();
    const bool isDefault = isDefaultBlank(blank);
    // Erasing a whole row leaves exactly what a blank row is: the erase cell everywhere, extent
    // 0 or full, not wrapped.
    switch (mode) {
        case 0:
            discardResizeTail();
            if (row == 0 && column == 0) clearNewestArchivedWrap();
            eraseWith(row, column, columns, blank, isDefault);
            blankRows(row + 1, last + 1, blank, isDefault);
            return true;
        case 1:
            if (row == last && column == columns - 1) {
                discardResizeTail();
                clearNewestArchivedWrap();
            }
            blankRows(0, row, blank, isDefault);
            eraseWith(row, 0, column + 1, blank, isDefault);
            return true;
        case 2:
            discardResizeTail();
            clearNewestArchivedWrap();
            blankRows(0, last + 1, blank, isDefault);
            return true;
        case 3:
            if (normalScreen || scrollback.empty()) return false;
            ArchivedRows().swap(scrollback);  // give the memory back, not just the rows
            ++screenEpoch;
            return true;
        default: return false;
    }
}

// A region spans at least two rows; the cursor goes to the top-left corner of the screen (there
// is no origin mode).
bool TerminalScreen::setScrollRegion(const Parameters& p) {
    const std::int64_t rows = rowCount();
    const std::int64_t bottom = p.pieceCount >= 2 && p.p1 > 0 ? std::min(rows, p.p1) : rows;
    if (p.n >= bottom) return false;
    scrollTop = p.n - 1;
    scrollBottom = bottom - 1;
    setCursor(0, 0);
    return true;
}

bool TerminalScreen::setModes(const Parameters& values, bool set) {
    bool changed = false;
    PieceReader pieces(values.text);
    while (const auto piece = pieces.next()) {
        const std::int64_t mode = readInteger(*piece).value_or(0);
        switch (mode) {
            case 1: applicationCursorKeys = set; break;
            case 25:
                cursorVisible = set;
                changed = true;
                break;
            case 47:
            case 1047:
            case 1049:
                if (set)
                    enterAlternateScreen();
                else
                    leaveAlternateScreen();
                changed = true;
                break;
            case 9:
            case 1000:
            case 1002:
            case 1003:
                // One mouse mode at a time; resetting any of them turns reporting off.
                mouseTracking = set ? mouseTrackingFromRaw(mode) : std::nullopt;
                break;
            case 1006: sgrMouse = set; break;
            case 2004: bracketedPaste = set; break;
            default: break;
        }
    }
    return changed;
}

// The alternate screen is always blank with default colours; the rows of the last alternate
// screen are reused when their size still fits.
void TerminalScreen::enterAlternateScreen() {
    if (!normalScreen) {
        writeStaleRows();  // the primary screen is kept aside as its cells are
        normalScreen =
            Grid{std::move(cells), std::move(lines), Cursor{row, column, wrapPending}, savedCursor};
        const auto rows = static_cast<std::size_t>(normalScreen->cells.size());
        const bool spareFits =
            spareGrid_.cells.size() == rows && spareGrid_.lines.size() == rows &&
            std::all_of(spareGrid_.cells.begin(), spareGrid_.cells.end(), [this](const Row& r) {
                return static_cast<std::int64_t>(r.size()) == columns;
            });
        if (spareFits) {
            cells = std::move(spareGrid_.cells);
            lines = std::move(spareGrid_.lines);
            for (std::int64_t r = 0; r < rowCount(); ++r) blankRow(r, Cell::blank(), true);
        } else {
            cells.assign(rows, Row(static_cast<std::size_t>(columns), Cell::blank()));
            lines.assign(rows, LineInfo{});
        }
        spareGrid_.cells.clear();
        spareGrid_.lines.clear();
        savedCursor.reset();
        setCursor(0, 0);
        ++screenEpoch;
    }
    resetScrollRegion();
}

void TerminalScreen::leaveAlternateScreen() {
    if (normalScreen) {
        // Stale rows may go to the spare grid as they are: its rows are only ever blanked again.
        spareGrid_.cells = std::move(cells);
        spareGrid_.lines = std::move(lines);
        cells = std::move(normalScreen->cells);
        lines = std::move(normalScreen->lines);
        row = normalScreen->cursor.row;
        column = normalScreen->cursor.column;
        wrapPending = normalScreen->cursor.wrapPending;
        savedCursor = normalScreen->savedCursor;
        normalScreen.reset();
        ++screenEpoch;
    }
    resetScrollRegion();
}

// Inserted and deleted cells shift the rest of the row. With default blanks only the cells
// before the extent can differ from a blank, so the work stops there: a huge count on an empty
// row costs nothing, and no count touches more than one row of cells. Shifting cells that are
// all one cell changes nothing: only the cells that come in are written, and none at all when
// the whole row holds the erase cell.
void TerminalScreen::insertCharacters(std::int64_t n) {
    const std::int64_t k = std::min(columns - column, n);
    if (k <= 0) return;
    const Cell blank = eraseCell();
    const bool isDefault = isDefaultBlank(blank);
    LineInfo& line = lines[static_cast<std::size_t>(row)];
    Row& target = cells[static_cast<std::size_t>(row)];
    if (!(line.uniform && target.front() == blank)) {
        const std::int64_t limit = isDefault ? line.extent : columns;
        const std::int64_t blankEnd = std::min(column + k, limit);
        if (!firstCellFrom(line, column)) {
            writeStaleRow(row);
            const std::int64_t moved = std::min(limit, columns - k);
            if (column < moved)
                std::copy_backward(target.begin() + column, target.begin() + moved,
                                   target.begin() + moved + k);
        }
        fillRun(row, column, blankEnd, blank);
        line.uniform = false;
    }
    line.textSlot = 0;
    if (column < line.extent) line.extent = std::min(line.extent + k, columns);
    if (!isDefault) line.extent = std::max(line.extent, column + k);
}

void TerminalScreen::deleteCharacters(std::int64_t n) {
    const std::int64_t k = std::min(columns - column, n);
    if (k <= 0) return;
    const Cell blank = eraseCell();
    const bool isDefault = isDefaultBlank(blank);
    LineInfo& line = lines[static_cast<std::size_t>(row)];
    Row& target = cells[static_cast<std::size_t>(row)];
    if (!(line.uniform && target.front() == blank)) {
        const std::int64_t limit = isDefault ? line.extent : columns;
        if (!firstCellFrom(line, column)) {
            writeStaleRow(row);
            if (column + k < limit)
                std::copy(target.begin() + column + k, target.begin() + limit,
                          target.begin() + column);
        }
        fillRun(row, std::max(column, limit - k), limit, blank);
        line.uniform = false;
    }
    line.textSlot = 0;
    if (isDefault)
        line.extent = std::min(std::max(line.extent - k, column), line.extent);
    else
        line.extent = columns;
}

}  // namespace plumvane
