// Archiving ahead: a run of plain text that scrolls a whole scroll region away never needs its
// rows as cells until the end. While the cursor sits on the region's bottom row, every line feed
// and autowrap takes the region's top row away (to the scrollback when the region is the whole
// main screen, nowhere otherwise) and brings in a default blank row, so the region at any moment
// holds the last rows the run printed. Those rows are kept as bytes in a ring; each one that
// would scroll off is archived straight from its bytes or dropped, and only the rows left at
// the end of the run are written into the region as cells.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "core/archived_text.h"
#include "core/plain_run.h"
#include "core/terminal_screen.h"

namespace plumvane {

namespace {

// Counts the scrolls of a run up to `limit`, where it stops the walk: only whether the run
// scrolls that far matters.
struct ScrollCounter {
    std::int64_t limit = 0;
    std::int64_t scrolls = 0;
    struct Writer {
        void ascii(const std::uint8_t*, std::size_t) {}
        void cell(const std::uint8_t*, std::size_t, std::uint32_t) {}
    };
    Writer startCells(std::int64_t) { return {}; }
    void endCells(Writer, std::int64_t) {}
    bool lineEnd(bool) { return ++scrolls < limit; }
};

// How the cells constructor encodes a cell, by the cell's first byte: an ASCII byte as it is, a
// character of n bytes (2 to 4, so its length is one LEB128 byte) as the escape, n and the bytes.
// As one little-endian word: the cell's first four bytes times `factor` (1, or 2^16 to make room
// in front), with `prefix` in front; `size` bytes of it are the form. (For ASCII the bytes after
// the first are written over by the next cell or lie past the text.)
struct CellForm {
    std::uint32_t factor;
    std::uint16_t prefix;
    std::uint8_t size;
};
constexpr std::array<CellForm, 256> cellForms = [] {
    std::array<CellForm, 256> forms{};
    for (std::size_t b = 0; b < 256; ++b) {
        const std::size_t n = knownCellLength(static_cast<std::uint8_t>(b));
        forms[b] = b < 0x80 ? CellForm{1, 0, 1}
                            : CellForm{1u << 16, static_cast<std::uint16_t>(archiveEscape | n << 8),
                                       static_cast<std::uint8_t>(2 + n)};
    }
    return forms;
}();

// The rows a run prints, as the region would hold them: a ring of `rows` rows, the newest being
// the cursor's; the rows that leave it go to `scrollback`, or are dropped when there is none. Each
// row is kept as the text the cells constructor would encode it to, built as the run writes it: a
// row is only ever written from its extent on (the walk stops at anything that would write over
// it), so encoding is appending. Default colours throughout, which the ring does not need to store.
class PrintedRows {
public:
    PrintedRows(std::int64_t columns, std::int64_t rows, ArchivedRows* scrollback)
        : columns_(static_cast<std::size_t>(columns)),
          rows_(static_cast<std::size_t>(rows)),
          text_(std::make_unique_for_overwrite<std::uint8_t[]>(rows_ * rowCapacity())),
          states_(rows_),
          scrollback_(scrollback) {}

    // Writes a row segment's encoded text.
    struct Writer {
        std::uint8_t* out;

        // Sixteen bytes are copied whatever n is (the row has room for them): a copy of a length
        // only known here would be a library call.
        void ascii(const std::uint8_t* p, std::size_t n) {
            std::memcpy(out, p, 16);
            out += n;
        }
        // The cells constructor's encoding, from the form table: eight bytes are written for
        // every cell, whatever its kind (ASCII and other characters alternate from one cell to
        // the next in text of other scripts, and a branch on the kind would keep
        // mispredicting), and the write moves on by the form's size.
        void cell(const std::uint8_t*, std::size_t, std::uint32_t word) {
            const CellForm& form = cellForms[word & 0xFF];
            const std::uint64_t bytes = std::uint64_t{word} * form.factor | form.prefix;
            std::memcpy(out, &bytes, sizeof bytes);
            out += form.size;
        }
    };

    // Cells skipped over (a line feed keeps the column) are spaces.
    Writer startCells(std::int64_t column) {
        const RowState& state = states_[newest_];
        std::uint8_t* out = rowText(newest_) + state.size;
        const auto gap = static_cast<std::size_t>(column - state.line.extent);
        if (gap > 0) std::memset(out, ' ', gap);
        return {out + gap};
    }
    void endCells(const Writer& writer, std::int64_t column) {
        RowState& state = states_[newest_];
        state.size = static_cast<std::size_t>(writer.out - rowText(newest_));
        state.line.extent = column;
    }

    // The scroll: the newest row is finished and a blank one comes in after it. Once the ring is
    // full, the oldest row leaves and its slot is the blank one.
    bool lineEnd(bool wrapped) {
        states_[newest_].line.wrapped = wrapped;
        newest_ = next(newest_);
        if (held_ < rows_) {
            ++held_;
        } else {
            if (scrollback_) archive(newest_);
            states_[newest_] = RowState{};
        }
        return true;
    }

    // Writes the rows held into the region from row `top` on, oldest first, when the ring is
    // full.
    void writeInto(std::vector<Row>& cells, std::vector<LineInfo>& lines, std::size_t top) const {
        std::size_t slot = newest_;
        for (std::size_t r = top; r < top + rows_; ++r) {
            slot = next(slot);
            writeRow(slot, cells[r], lines[r]);
        }
    }

private:
    struct RowState {
        std::size_t size = 0;  // bytes of text
        // The extent is the furthest column written, spaces included, as put counts. Kept as
        // the record the row leaves with: building one from its fields when the row is
        // archived made partial stores that the call then read back whole, a stall per row.
        LineInfo line;
    };

    // Not a remainder: a division per line feed shows in the profile.
    std::size_t next(std::size_t slot) const { return slot + 1 == rows_ ? 0 : slot + 1; }

    // A cell takes at most the escape, a one-byte length and four bytes; the last write of a
    // row may run sixteen bytes on.
    std::size_t rowCapacity() const { return columns_ * 6 + 16; }
    std::uint8_t* rowText(std::size_t slot) { return text_.get() + slot * rowCapacity(); }
    const std::uint8_t* rowText(std::size_t slot) const {
        return text_.get() + slot * rowCapacity();
    }

    // Trailing spaces are dropped as the cells constructor drops them; a space byte in the text
    // is always a cell of its own, as no length or UTF-8 byte is 0x20. The text holds a cell
    // for every column up to the extent, one byte each unless escaped (then four or more), so
    // it has an escape exactly when it is longer than that; a row without one comes out plain
    // ASCII, as from the cells.
    void archive(std::size_t slot) {
        const RowState& state = states_[slot];
        const std::uint8_t* text = rowText(slot);
        const bool escaped = state.size > static_cast<std::size_t>(state.line.extent);
        std::size_t size = state.size;
        while (size > 0 && text[size - 1] == ' ') --size;
        const auto width = static_cast<std::int64_t>(columns_);
        scrollback_->push_back(
            ArchivedRow::fromEncoded({text, size}, {}, width, state.line, escaped));
    }

    // Every cell the row's old extent covers is rewritten, so the row holds nothing else.
    void writeRow(std::size_t slot, Row& row, LineInfo& line) const {
        const RowState& state = states_[slot];
        const std::uint8_t* text = rowText(slot);
        constexpr std::uint64_t middle = middleWord(Color::defaultForeground());
        constexpr std::uint32_t tail = tailWord(Color::defaultBackground());
        std::size_t c = 0;
        for (std::size_t i = 0; i < state.size; ++c) {
            if (text[i] != archiveEscape) {
                storeASCIICell(row[c], text[i++], middle, tail);
                continue;
            }
            const std::size_t n = text[i + 1];
            const std::string_view character(reinterpret_cast<const char*>(text + i + 2), n);
            row[c] =
                Cell{CellText(character), Color::defaultForeground(), Color::defaultBackground()};
            i += 2 + n;
        }
        const auto dirty = static_cast<std::size_t>(
            std::clamp<std::int64_t>(line.extent, 0, static_cast<std::int64_t>(columns_)));
        if (dirty > c)
            std::fill(row.begin() + static_cast<std::ptrdiff_t>(c),
                      row.begin() + static_cast<std::ptrdiff_t>(dirty), Cell::blank());
        line = state.line;
    }

    std::size_t columns_;
    std::size_t rows_;
    std::unique_ptr<std::uint8_t[]> text_;
    std::vector<RowState> states_;
    std::size_t newest_ = 0;  // the slot of the cursor's row
    std::size_t held_ = 1;    // rows in the ring, the cursor's included
    ArchivedRows* scrollback_;
};

}  // namespace

// The conditions under which every scroll of a plain run takes the top row of the scroll region
// away and brings in a default blank row at its bottom, and the cursor's row holds nothing that
// the run's first row would have to be merged with.
bool TerminalScreen::canArchiveAhead() const {
    return row == scrollBottom && lines[static_cast<std::size_t>(row)].extent == 0 &&
           isDefaultBlank(eraseCell());
}

TerminalScreen::ArchivedAhead TerminalScreen::archiveAhead(std::span<const std::uint8_t> bytes) {
    const std::int64_t rows = scrollBottom - scrollTop + 1;
    // A run that does not scroll the region away is printed the ordinary way: the ring would
    // cost more than the rows it saves. Only its first region's worth is looked at to find out.
    RunCursor cursor{column, wrapPending};
    ScrollCounter counter{rows};
    const std::size_t looked = walkPlainRun(bytes, columns, cursor, counter);
    if (counter.scrolls < rows) return {0, looked};

    // What the scrolls do besides moving rows, as scrollRegion does it once per scroll; then
    // the first rows - 1 scrolls take the region above the cursor, as they would one by one.
    const bool reachesBottom = scrollBottom == rowCount() - 1;
    const bool archive = scrollTop == 0 && reachesBottom && !normalScreen;
    if (reachesBottom) discardResizeTail();
    if (archive) {
        for (std::int64_t r = 0; r + 1 < rows; ++r) archiveRow(r);
    } else {
        breakWrapAbove(scrollTop);
    }
    cursor = {column, wrapPending};
    PrintedRows printed(columns, rows, archive ? &scrollback : nullptr);
    const std::size_t taken = walkPlainRun(bytes, columns, cursor, printed);
    printed.writeInto(cells, lines, static_cast<std::size_t>(scrollTop));
    column = cursor.column;
    wrapPending = cursor.wrapPending;
    return {taken, taken};
}

}  // namespace plumvane
