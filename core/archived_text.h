// Reading the encoded text of an archived row cell by cell, without restoring the row. Restoring,
// word selection and copying all walk the bytes through this one reader.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "core/cell.h"

namespace plumvane {

// Marks a cell stored as length and bytes rather than as one printable ASCII byte.
inline constexpr std::uint8_t archiveEscape = 0xFF;

// One encoded cell: the bytes of its text as stored.
struct ArchivedCell {
    std::string_view bytes;

    // Blank for word selection and trimmed by copying: the text " " exactly.
    bool isSpace() const { return bytes.size() == 1 && bytes[0] == ' '; }
    // The cell's text, invalid UTF-8 replaced by U+FFFD.
    CellText cellText() const;
};

// Walks the cells of an encoded text from column 0. Malformed bytes (a length running past the
// end) end the walk at the last whole cell's bytes instead of reading outside the text.
class ArchivedCellWalker {
public:
    explicit ArchivedCellWalker(std::span<const std::uint8_t> text)
        : begin_(reinterpret_cast<const char*>(text.data())), size_(text.size()) {}

    bool done() const { return position_ >= size_; }
    // Bytes read so far: the next cell's encoding starts here.
    std::size_t position() const { return position_; }

    // The encoded bytes of the next cells, at most `limit` of them; the walk moves past them.
    struct Cells {
        std::string_view bytes;
        std::size_t count = 0;          // cells taken (fewer than asked when the text ends)
        std::size_t nonBlankEnd = 0;    // bytes through the last cell whose text is not " "
        std::size_t nonBlankCells = 0;  // and the cells they hold
        bool escaped = false;           // some cell is in the escaped form
    };
    Cells nextCells(std::size_t limit) {
        // Locals rather than members, so the hot loop keeps its state in registers. Reflow walks
        // only texts with escaped cells, where one-byte runs are short: cell by cell.
        const auto* const bytes = reinterpret_cast<const std::uint8_t*>(begin_);
        const std::size_t start = position_, size = size_;
        std::size_t at = start, count = 0, nonBlankEnd = 0, nonBlankCells = 0;
        bool escaped = false;
        for (; count < limit && at < size; ++count) {
            bool blank;
            if (bytes[at] != archiveEscape) {
                blank = bytes[at] == ' ';
                ++at;
            } else if (escaped = true;
                       at + 1 < size && bytes[at + 1] < 0x80 && at + 2 + bytes[at + 1] <= size) {
                // Cell texts are at most a few bytes, so the length is one LEB128 byte: step
                // over it directly; anything else takes the general reader.
                const std::size_t length = bytes[at + 1];
                blank = length == 1 && bytes[at + 2] == ' ';
                at += 2 + length;
            } else {
                position_ = at;
                blank = next().isSpace();
                at = position_;
            }
            nonBlankEnd = blank ? nonBlankEnd : at - start;
            nonBlankCells = blank ? nonBlankCells : count + 1;
        }
        position_ = at;
        return {std::string_view(begin_ + start, at - start), count, nonBlankEnd, nonBlankCells,
                escaped};
    }

    ArchivedCell next() {
        const auto lead = static_cast<std::uint8_t>(begin_[position_]);
        if (lead != archiveEscape) return {std::string_view(begin_ + position_++, 1)};
        ++position_;
        std::size_t length = 0;
        for (int shift = 0; position_ < size_; shift += 7) {
            const auto byte = static_cast<std::uint8_t>(begin_[position_++]);
            if (shift < 63) length |= static_cast<std::size_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0) break;
        }
        length = std::min(length, size_ - position_);
        const std::string_view bytes(begin_ + position_, length);
        position_ += length;
        return {bytes};
    }

private:
    const char* begin_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// `bytes` with every ill-formed UTF-8 subsequence replaced by U+FFFD, as a cell text.
CellText sanitizedCellText(std::string_view bytes);

}  // namespace plumvane
