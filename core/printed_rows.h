// PrintedRows: the rows a run of plain text prints while it scrolls a whole scroll region away,
// kept as the text the cells constructor of ArchivedRow would encode them to (see
// archive_ahead.cpp). The rows a run leaves in the region are written into the grid as cells,
// and their texts are kept until the next run: a row still as it was written is archived from its
// text, a copy, instead of being encoded from its cells again. Output arrives in chunks of a few
// KiB from a pseudo-terminal, so nearly every row a run writes into the grid scrolls off in the
// next chunk.
//
// A grid row's line record names the slot of its text (LineInfo::textSlot); every other write to
// the row clears it. A slot is taken only for the very row it was written into (the row's storage
// is compared) at the width it was written at, so a record copied elsewhere or a grid rebuilt by
// a resize finds nothing. A cache, not part of the screen's value: it compares equal always, and
// a copied screen starts without it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/archived_row.h"
#include "core/archived_text.h"
#include "core/cell.h"
#include "core/text_scan.h"

namespace plumvane {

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
inline constexpr std::array<CellForm, 256> cellForms = [] {
    std::array<CellForm, 256> forms{};
    for (std::size_t b = 0; b < 256; ++b) {
        const std::size_t n = knownCellLength(static_cast<std::uint8_t>(b));
        forms[b] = b < 0x80 ? CellForm{1, 0, 1}
                            : CellForm{1u << 16, static_cast<std::uint16_t>(archiveEscape | n << 8),
                                       static_cast<std::uint8_t>(2 + n)};
    }
    return forms;
}();

// A ring of the region's rows, the newest being the cursor's; the rows that leave it go to the
// scrollback, or are dropped when there is none. Each row's text is built as the run writes it:
// a row is only ever written from its extent on (the walk stops at anything that would write over
// it), so encoding is appending. Default colours throughout, which the ring does not need to
// store.
class PrintedRows {
public:
    PrintedRows() = default;
    PrintedRows(const PrintedRows&) {}
    PrintedRows(PrintedRows&&) noexcept = default;
    PrintedRows& operator=(const PrintedRows&) {
        forget();
        return *this;
    }
    PrintedRows& operator=(PrintedRows&&) noexcept = default;
    bool operator==(const PrintedRows&) const { return true; }

    // Starts the ring of a run over a region of `rows` rows, the cursor's row the only one held.
    // The ring has two halves and a run takes the one the last run did not, so the texts of the
    // rows the last run left in the grid hold while this run's first scrolls take them away.
    void start(std::int64_t columns, std::int64_t rows, ArchivedRows* scrollback) {
        const auto width = static_cast<std::size_t>(columns);
        const auto height = static_cast<std::size_t>(rows);
        if (width != columns_ || height != rows_) {
            columns_ = width;
            rows_ = height;
            text_ = std::make_unique_for_overwrite<std::uint8_t[]>(2 * rows_ * rowCapacity());
            states_.assign(2 * rows_, RowState{});
            owners_.assign(2 * rows_, nullptr);
            base_ = rows_;
        }
        base_ = rows_ - base_;
        newest_ = base_;
        held_ = 1;
        enter(newest_);
        scrollback_ = scrollback;
    }
    // Rows in the ring, the cursor's included.
    std::size_t held() const { return held_; }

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
        if (held_ < rows_)
            ++held_;
        else if (scrollback_)
            scrollback_->push_back(archived(newest_, states_[newest_].line));
        enter(newest_);
        return true;
    }

    // Writes the rows held into the grid from row `top` on, oldest first; each row's record
    // names its text.
    void writeInto(std::vector<std::vector<Cell>>& cells,
                   std::vector<LineInfo>& lines,
                   std::size_t top) {
        std::size_t slot = held_ < rows_ ? base_ : next(newest_);
        for (std::size_t r = top; r < top + held_; ++r, slot = next(slot)) {
            writeRow(slot, cells[r], lines[r]);
            owners_[slot] = cells[r].data();
            lines[r].textSlot = static_cast<std::uint32_t>(slot + 1);
        }
    }

    // Appends `row` (with its record `line`) to `to` from the text it was written from, when its
    // record names one that still holds; otherwise leaves `to` as it is and returns false.
    bool archiveWritten(const std::vector<Cell>& row, const LineInfo& line, ArchivedRows& to) {
        const std::size_t slot = line.textSlot - std::size_t{1};
        if (line.textSlot == 0 || slot >= owners_.size() || owners_[slot] != row.data() ||
            row.size() != columns_ || states_[slot].line.extent != line.extent)
            return false;
        to.push_back(archived(slot, line));
        return true;
    }

private:
    struct RowState {
        std::size_t size = 0;  // bytes of text
        // The extent is the furthest column written, spaces included, as put counts. Kept as
        // the record the row leaves with: building one from its fields when the row is
        // archived made partial stores that the call then read back whole, a stall per row.
        LineInfo line;
    };

    void forget() {
        columns_ = 0;
        rows_ = 0;
        text_.reset();
        states_.clear();
        owners_.clear();
    }

    // Not a remainder: a division per line feed shows in the profile.
    std::size_t next(std::size_t slot) const {
        return slot + 1 == base_ + rows_ ? base_ : slot + 1;
    }
    // A slot the run writes starts empty, and no grid row's text is there any more.
    void enter(std::size_t slot) {
        states_[slot] = RowState{};
        owners_[slot] = nullptr;
    }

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
    ArchivedRow archived(std::size_t slot, const LineInfo& line) const {
        const RowState& state = states_[slot];
        const std::uint8_t* text = rowText(slot);
        const bool escaped = state.size > static_cast<std::size_t>(state.line.extent);
        std::size_t size = state.size;
        while (size > 0 && text[size - 1] == ' ') --size;
        return ArchivedRow::fromEncoded({text, size}, {}, static_cast<std::int64_t>(columns_), line,
                                        escaped);
    }

    // Every cell the row's old extent covers is rewritten, so the row holds nothing else. Each
    // cell's text is cut from eight bytes of the text without a branch on its kind (kinds
    // alternate in text of other scripts): the byte itself, or the 2 to 4 bytes after an escape
    // and its length, zero-padded as a cell's text is. The eight bytes stay inside the slot,
    // whose text is at most six bytes a column.
    void writeRow(std::size_t slot, std::vector<Cell>& row, LineInfo& line) const {
        const RowState& state = states_[slot];
        const std::uint8_t* text = rowText(slot);
        constexpr std::uint64_t middle = middleWord(Color::defaultForeground());
        constexpr std::uint32_t tail = tailWord(Color::defaultBackground());
        std::size_t c = 0;
        // A text without an escape (one byte a column) is printable ASCII throughout.
        if (state.size == static_cast<std::size_t>(state.line.extent))
            for (; c < state.size; ++c) storeASCIICell(row[c], text[c], middle, tail);
        for (std::size_t i = c; i < state.size; ++c) {
            std::uint64_t word;
            std::memcpy(&word, text + i, sizeof word);
            const bool escaped = (word & 0xFF) == archiveEscape;
            const std::size_t n = escaped ? (word >> 8) & 0x7 : 1;
            const std::uint64_t bytes = (escaped ? word >> 16 : word) & ((1ull << (8 * n)) - 1);
            auto* out = reinterpret_cast<unsigned char*>(&row[c]);
            std::memcpy(out, &bytes, sizeof bytes);
            std::memcpy(out + 8, &middle, sizeof middle);
            std::memcpy(out + 16, &tail, sizeof tail);
            i += escaped ? 2 + n : 1;
        }
        // The blank is a space in the default colours, stored as any such cell is: a fill with
        // Cell::blank() built each cell on the stack and read it back whole, a stall per cell.
        const auto dirty = static_cast<std::size_t>(
            std::clamp<std::int64_t>(line.extent, 0, static_cast<std::int64_t>(columns_)));
        for (; c < dirty; ++c) storeASCIICell(row[c], ' ', middle, tail);
        line = state.line;
    }

    std::size_t columns_ = 0;
    std::size_t rows_ = 0;
    std::unique_ptr<std::uint8_t[]> text_;
    std::vector<RowState> states_;
    // The storage of the grid row each slot's text was written into.
    std::vector<const Cell*> owners_;
    std::size_t base_ = 0;    // the first slot of the half the run writes
    std::size_t newest_ = 0;  // the slot of the cursor's row
    std::size_t held_ = 1;    // rows in the ring, the cursor's included
    ArchivedRows* scrollback_ = nullptr;
};

}  // namespace plumvane
