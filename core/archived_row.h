// ArchivedRow, the compact form of a row that has left the screen, and its colour runs.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/cell.h"

namespace plumvane {

// One colour run: every cell from `column` up to the next run (or to the row's width) has these
// colours.
struct StyleChange {
    std::int64_t column = 0;
    Color foreground = Color::defaultForeground();
    Color background = Color::defaultBackground();
    bool operator==(const StyleChange&) const = default;
};

// An archived row keeps text bytes and colour runs instead of cells, so a plain ASCII row costs
// about one byte per character up to its last non-blank one; cells are restored only for the
// rows that are drawn, selected, copied, pulled back into the grid or rewrapped.
//
// `text` encoding, cell by cell from column 0 through the last cell whose text is not " ":
//   a one-byte text 0x20..0x7E  -> that byte
//   any other text              -> 0xFF, LEB128 byte length, the UTF-8 bytes ("" is FF 00)
//
// Layout: the record itself is 16 bytes (a pointer and two packed words); text and runs share
// one heap block, and a row with neither (a blank row) allocates nothing:
//   block: [u32 text size][u32 run count][StyleChange x runs][text bytes]
class ArchivedRow {
public:
    // Widths and extents are kept in 30 bits; the screen never gets near that many columns.
    static constexpr std::int64_t maxWidth = (std::int64_t{1} << 30) - 1;

    ArchivedRow() = default;
    // The cells constructor: encodes `cells`; `width` is the row's width when restored (at least
    // the number of cells given); `info` is kept unchanged.
    ArchivedRow(std::span<const Cell> cells, std::int64_t width, LineInfo info);
    // The ASCII constructor: one byte 0x20..0x7E per cell, default colours.
    ArchivedRow(std::string_view ascii, std::int64_t width, LineInfo info);
    // A row from its parts, already encoded (text trimmed, runs increasing and below `width`):
    // how reflow cuts archived rows without decoding them.
    static ArchivedRow fromEncoded(std::span<const std::uint8_t> text,
                                   std::span<const StyleChange> styles,
                                   std::int64_t width,
                                   LineInfo info);

    ArchivedRow(const ArchivedRow& other);
    ArchivedRow(ArchivedRow&& other) noexcept;
    ArchivedRow& operator=(const ArchivedRow& other);
    ArchivedRow& operator=(ArchivedRow&& other) noexcept;
    ~ArchivedRow();

    std::int64_t width() const { return width_; }
    LineInfo info() const { return {extent(), (flags_ & wrappedBit) != 0}; }
    void setWrapped(bool wrapped);
    std::span<const std::uint8_t> text() const;
    std::span<const StyleChange> styles() const;
    bool isPlainASCII() const { return (flags_ & plainBit) != 0; }
    // Asks the processor to start loading the row's block: a pass over a long history reads
    // blocks scattered over the heap, and loading a few rows ahead hides most of the wait.
    void prefetch() const {
        if (block_) __builtin_prefetch(block_);
    }

    // The row as exactly `width` cells.
    std::vector<Cell> restoredCells() const;
    // The same, into existing storage (resized to `width`), so per-frame restores can reuse it.
    void restoreInto(std::vector<Cell>& cells) const;

    // The same row at another width; text, info and isPlainASCII are unchanged, and a coloured
    // last run is closed at the old width when the row grows.
    ArchivedRow withWidth(std::int64_t width) const&;
    ArchivedRow withWidth(std::int64_t width) &&;

    bool operator==(const ArchivedRow& other) const;

private:
    static constexpr std::uint32_t extentMask = (1u << 30) - 1;
    static constexpr std::uint32_t wrappedBit = 1u << 30;
    static constexpr std::uint32_t plainBit = 1u << 31;

    std::int64_t extent() const { return flags_ & extentMask; }
    void setInfo(LineInfo info);
    void setPlain(bool plain);

    // The heap block: header(0) is the run count, header(1) the text size.
    std::uint32_t header(int index) const;
    void setHeader(int index, std::uint32_t value);
    std::size_t blockSize() const;
    StyleChange* runsData() const;
    std::uint8_t* textData() const;
    void allocateBlock(std::size_t runCount, std::size_t textSize);
    void freeBlock();
    void appendStyle(const StyleChange& style);
    void truncateStyles(std::size_t count);

    std::uint8_t* block_ = nullptr;
    std::uint32_t width_ = 0;
    std::uint32_t flags_ = plainBit;  // extent, wrapped, isPlainASCII
};
static_assert(
    sizeof(ArchivedRow) == 16,
    "ArchivedRow changed size: re-measure the bytes per archived row and update the README");

using ArchivedRows = std::vector<ArchivedRow>;

}  // namespace plumvane
