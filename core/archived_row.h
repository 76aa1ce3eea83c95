// ArchivedRow, the compact form of a row that has left the screen, and its colour runs.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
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

// A stretch of encoded text followed by `spaces` blank cells: how reflow cuts rows out of the
// texts of archived rows (whose trimmed trailing blanks come back as spaces).
struct EncodedPiece {
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    std::size_t spaces = 0;
};

// An archived row keeps text bytes and colour runs instead of cells, so a plain ASCII row costs
// about one byte per character up to its last non-blank one; cells are restored only for the
// rows that are drawn, selected, copied, pulled back into the grid or rewrapped.
//
// `text` encoding, cell by cell from column 0 through the last cell whose text is not " ":
//   a one-byte text 0x20..0x7E  -> that byte
//   any other text              -> 0xFF, LEB128 byte length, the UTF-8 bytes ("" is FF 00)
//
// Layout: the record itself is 12 bytes; text and runs share one heap block, and a row with
// neither (a blank row) allocates nothing:
//   record: [u32 block address, low half | wrapped | plain | bare][u32 high half][u16 width]
//           [u16 extent]
//   block:  [u16 run count][u16 text cells + 1, or 0][u32 text size][StyleChange x runs][text]
// A plain row, the most common kind by far, has no runs and one byte per cell, so its block is
// bare: the text alone, whose size takes the upper half of the high word (a user address fits in
// 48 bits; the rare block that does not gets the header instead).
//   bare record: [u32 address low half | flags][u16 address bits 32-47][u16 text size]...
// Blocks come from the block pool (block_pool.h), 8-byte aligned, so the address's low bits are
// free for the three flags. Width, extent and flags stay in the record: a width change over a
// long history reads them for every row, and loading each row's block for them would cost a
// cache miss per row. A full 80-column plain row costs its 12-byte record and an 80-byte block
// (the pool keeps no header per block); a coloured one adds the 8-byte header and its runs.
class ArchivedRow {
public:
    // Widths and extents are kept in 16 bits, as wide as a screen can be.
    static constexpr std::int64_t maxWidth = 65535;

    ArchivedRow() = default;
    // The cells constructor: encodes `cells`; `width` is the row's width when restored (at least
    // the number of cells given); `info` is kept unchanged.
    ArchivedRow(std::span<const Cell> cells, std::int64_t width, LineInfo info);
    // The ASCII constructor: one byte 0x20..0x7E per cell, default colours.
    ArchivedRow(std::string_view ascii, std::int64_t width, LineInfo info);
    // A row from its parts, already encoded (text trimmed, runs increasing and below `width`);
    // `escaped` says whether the text holds an escaped cell.
    static ArchivedRow fromEncoded(std::span<const std::uint8_t> text,
                                   std::span<const StyleChange> styles,
                                   std::int64_t width,
                                   LineInfo info,
                                   bool escaped);
    // The same from pieces: `text` is the first `textSize` bytes of the pieces with their
    // spaces, encoding `textCells` cells when the caller knows; `escaped` says whether they hold
    // an escaped cell. Without one, and without runs, the row is plain ASCII.
    static ArchivedRow fromPieces(std::span<const EncodedPiece> pieces,
                                  std::size_t textSize,
                                  std::optional<std::size_t> textCells,
                                  std::span<const StyleChange> styles,
                                  std::int64_t width,
                                  LineInfo info,
                                  bool escaped);

    ArchivedRow(const ArchivedRow& other);
    ArchivedRow(ArchivedRow&& other) noexcept;
    ArchivedRow& operator=(const ArchivedRow& other);
    ArchivedRow& operator=(ArchivedRow&& other) noexcept;
    ~ArchivedRow();

    std::int64_t width() const { return width_; }
    LineInfo info() const { return {extent(), (low_ & wrappedBit) != 0}; }
    void setWrapped(bool wrapped);
    std::span<const std::uint8_t> text() const;
    std::span<const StyleChange> styles() const;
    // The number of cells `text` encodes, when it was recorded (rows cut by reflow record it),
    // so that reflow can take the rest of a row without walking it.
    std::optional<std::size_t> textCellCount() const;
    bool isPlainASCII() const { return (low_ & plainBit) != 0; }
    // Asks the processor to start loading the row's block: a pass over a long history reads
    // blocks scattered over the heap, and loading a few rows ahead hides most of the wait.
    void prefetch() const {
        if (std::uint8_t* b = block()) __builtin_prefetch(b);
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
    static constexpr std::uint32_t wrappedBit = 1u << 0;
    static constexpr std::uint32_t plainBit = 1u << 1;
    static constexpr std::uint32_t bareBit = 1u << 2;  // the block holds the text alone
    static constexpr std::uint32_t flagBits = wrappedBit | plainBit | bareBit;

    std::int64_t extent() const { return extent_; }
    bool isBare() const { return (low_ & bareBit) != 0; }
    std::uint8_t* block() const {
        // A bare record keeps only address bits 32-47 in the high word.
        const std::uint32_t high = isBare() ? (high_ & 0xFFFF) : high_;
        const std::uint64_t address = (std::uint64_t{high} << 32) | (low_ & ~flagBits);
        return reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(address));
    }
    // A block with the header, or none.
    void setBlock(std::uint8_t* block) {
        const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(block));
        low_ = static_cast<std::uint32_t>(address) | (low_ & (wrappedBit | plainBit));
        high_ = static_cast<std::uint32_t>(address >> 32);
    }
    // A bare block of `textSize` bytes; false, with nothing changed, when its address does not
    // fit the record's bare form.
    bool setBareBlock(std::uint8_t* block, std::size_t textSize);
    std::size_t bareTextSize() const { return high_ >> 16; }
    void setInfo(LineInfo info);
    void setPlain(bool plain);
    void encodeUniformBlanks(const Cell& blank, std::size_t count);

    // The heap block of a record that is not bare: header(0) is the run count (low half) and
    // the recorded text cell count (high half), header(1) the text size.
    std::uint32_t header(int index) const;
    void setHeader(int index, std::uint32_t value);
    std::size_t blockSize() const;
    StyleChange* runsData() const;
    std::uint8_t* textData() const;
    // A block for `runCount` runs and `textSize` text bytes; bare when `plain` (the row will be
    // plain ASCII) and there are no runs.
    void allocateBlock(std::size_t runCount, std::size_t textSize, bool plain);
    // The same for a row that has no block yet.
    void attachBlock(std::size_t runCount, std::size_t textSize, bool plain);
    void freeBlock();
    std::size_t runCount() const;
    void recordTextCells(std::size_t cells);
    void appendStyle(const StyleChange& style);
    void truncateStyles(std::size_t count);
    void replaceStyles(std::span<const StyleChange> runs, const StyleChange* extra);

    std::uint32_t low_ = plainBit;  // the block address's low half, wrapped, isPlainASCII
    std::uint32_t high_ = 0;
    std::uint16_t width_ = 0;
    std::uint16_t extent_ = 0;
};
static_assert(
    sizeof(ArchivedRow) == 12,
    "ArchivedRow changed size: re-measure the bytes per archived row and update the README");

// A history grows by millions of rows and is only appended to, popped and walked: a vector would
// copy every record each time it doubled (a pause as long as the history is big, right in the
// middle of output), where a deque adds one small block of records at a time.
using ArchivedRows = std::deque<ArchivedRow>;

}  // namespace plumvane
