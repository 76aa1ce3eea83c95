// The small value types a screen is made of: colours, cells, positions and line records.
// Included through terminal_screen.h, which also exposes them as TerminalScreen's nested names.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace plumvane {

// A colour is one of four cases packed into 32 bits: the case in the top byte, the payload
// (palette index or 0xRRGGBB) below it. The payload of the two default cases is always 0, so the
// defaulted comparison is exactly "same case, and same payload where the case has one".
class Color {
public:
    enum class Kind : std::uint8_t { indexed, rgb, defaultForeground, defaultBackground };

    constexpr Color() : bits_(pack(Kind::defaultForeground, 0)) {}
    static constexpr Color indexed(std::uint8_t index) { return Color(pack(Kind::indexed, index)); }
    static constexpr Color rgb(std::uint32_t value) {
        return Color(pack(Kind::rgb, value & 0xFFFFFF));
    }
    static constexpr Color defaultForeground() { return Color(pack(Kind::defaultForeground, 0)); }
    static constexpr Color defaultBackground() { return Color(pack(Kind::defaultBackground, 0)); }

    constexpr Kind kind() const { return static_cast<Kind>(bits_ >> 24); }
    constexpr std::uint8_t index() const { return static_cast<std::uint8_t>(bits_ & 0xFF); }
    constexpr std::uint32_t value() const { return bits_ & 0xFFFFFF; }
    constexpr std::uint32_t bits() const { return bits_; }

    constexpr bool operator==(const Color&) const = default;

private:
    explicit constexpr Color(std::uint32_t bits) : bits_(bits) {}
    static constexpr std::uint32_t pack(Kind kind, std::uint32_t payload) {
        return (static_cast<std::uint32_t>(kind) << 24) | payload;
    }
    std::uint32_t bits_;
};
static_assert(sizeof(Color) == 4);

// The text of one cell, stored inline so that printing never allocates. One printing step
// produces one code point (at most 4 UTF-8 bytes) or the replacement characters of one broken
// sequence (at most 4 x U+FFFD = 12 bytes), so 12 bytes hold every text the parser makes.
// Unused bytes are zero and a text never contains a zero byte (U+0000 is never printed), so the
// length is the position of the first zero byte, and the defaulted comparison compares content.
// Longer texts (only possible from hand-made archive bytes) are cut at a character boundary.
class CellText {
public:
    static constexpr std::size_t capacity = 12;

    constexpr CellText() : bytes_{} {}
    constexpr explicit CellText(char ascii) : bytes_{} { bytes_[0] = ascii; }
    explicit CellText(std::string_view text) : bytes_{} { assign(text); }

    static constexpr CellText space() { return CellText(' '); }

    // Text bytes are never zero and the rest are, so the size is the count of non-zero bytes:
    // found a word at a time (archiving asks it for every cell it encodes).
    std::size_t size() const {
        std::size_t n = 0;
        for (std::size_t at = 0; at < capacity; at += 4) {
            std::uint32_t word;
            std::memcpy(&word, bytes_.data() + at, sizeof word);
            // The lowest byte whose (byte - 1) & ~byte has its high bit set is the first zero
            // byte, and the lowest address is the lowest byte on the little-endian machines
            // this is built for.
            static_assert(std::endian::native == std::endian::little);
            const std::uint32_t zeros = (word - 0x01010101u) & ~word & 0x80808080u;
            if (zeros) return n + static_cast<std::size_t>(std::countr_zero(zeros)) / 8;
            n += 4;
        }
        return n;
    }
    bool empty() const { return bytes_[0] == 0; }
    std::string_view view() const { return {bytes_.data(), size()}; }
    const char* data() const { return bytes_.data(); }
    // True for the text " " exactly: the blank that archiving trims and word selection skips.
    constexpr bool isSpace() const { return bytes_[0] == ' ' && bytes_[1] == 0; }
    // The byte when the text is exactly one byte, else 0.
    constexpr char singleByte() const { return bytes_[1] == 0 ? bytes_[0] : 0; }

    // Compared as three words: cells are compared on every erase and blank check, and the
    // library call that comparing the byte array becomes dominated clearing an empty screen.
    constexpr bool operator==(const CellText& other) const {
        using Words = std::array<std::uint32_t, 3>;
        return std::bit_cast<Words>(bytes_) == std::bit_cast<Words>(other.bytes_);
    }

private:
    void assign(std::string_view text) {
        std::size_t n = std::min(text.size(), capacity);
        // Never cut inside a UTF-8 sequence: back up to a lead byte when the cut falls on a
        // continuation byte.
        if (n < text.size())
            while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
        for (std::size_t i = 0; i < n && text[i] != 0; ++i) bytes_[i] = text[i];
    }
    std::array<char, capacity> bytes_;
};
static_assert(sizeof(CellText) == 12);

struct Cell {
    CellText text = CellText::space();
    Color foreground = Color::defaultForeground();
    Color background = Color::defaultBackground();

    static constexpr Cell blank() { return Cell{}; }
    // The same as comparing the fields, which have no padding between them, but as three words
    // with one branch: rows are checked against their blank on every erase, shift and blanking,
    // and the texts' comparison went through the stack.
    bool operator==(const Cell& other) const {
        const auto* a = reinterpret_cast<const unsigned char*>(this);
        const auto* b = reinterpret_cast<const unsigned char*>(&other);
        std::uint64_t a0, a1, b0, b1;
        std::uint32_t a2, b2;
        std::memcpy(&a0, a, 8);
        std::memcpy(&b0, b, 8);
        std::memcpy(&a1, a + 8, 8);
        std::memcpy(&b1, b + 8, 8);
        std::memcpy(&a2, a + 16, 4);
        std::memcpy(&b2, b + 16, 4);
        return ((a0 ^ b0) | (a1 ^ b1) | (a2 ^ b2)) == 0;
    }
};
static_assert(sizeof(Cell) == 20,
              "Cell changed size: re-measure grid and scrollback cost and update the README");
static_assert(std::is_trivially_copyable_v<Cell>);
static_assert(offsetof(Cell, foreground) == 12 && offsetof(Cell, background) == 16,
              "printing and archiving read and write cells as three words in this layout");

// Makes `cell` the one-byte text `byte` with the colours given as cell words (see below): three
// stores, where writing the fields one by one takes five. Printing writes every cell this way.
inline void storeASCIICell(Cell& cell,
                           std::uint8_t byte,
                           std::uint64_t middle,
                           std::uint32_t tail) {
    auto* bytes = reinterpret_cast<unsigned char*>(&cell);
    const std::uint64_t head = byte;
    std::memcpy(bytes, &head, sizeof head);
    std::memcpy(bytes + 8, &middle, sizeof middle);
    std::memcpy(bytes + 16, &tail, sizeof tail);
}

// The two colour words of a cell: text bytes 8-11 (zero for short texts) and the foreground,
// then the background.
constexpr std::uint64_t middleWord(Color foreground) {
    return std::uint64_t{foreground.bits()} << 32;
}
constexpr std::uint32_t tailWord(Color background) { return background.bits(); }

// The byte of a default-coloured cell whose text is one printable ASCII byte, or 0 for any other
// cell. Archiving asks this of every cell of nearly every row, so the cell is read as three
// words (text bytes 0-7; text bytes 8-11 and the foreground; the background) and compared at
// once, instead of field by field.
inline std::uint8_t plainDefaultByte(const Cell& cell) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&cell);
    std::uint64_t head = 0, middle = 0;
    std::uint32_t tail = 0;
    std::memcpy(&head, bytes, sizeof head);
    std::memcpy(&middle, bytes + 8, sizeof middle);
    std::memcpy(&tail, bytes + 16, sizeof tail);
    constexpr std::uint64_t defaultMiddle = middleWord(Color::defaultForeground());
    constexpr std::uint32_t defaultTail = tailWord(Color::defaultBackground());
    const auto byte = static_cast<std::uint8_t>(head);
    const bool plain = (head >> 8) == 0 && middle == defaultMiddle && tail == defaultTail &&
                       byte >= 0x20 && byte <= 0x7E;
    return plain ? byte : 0;
}

// Ordered row-major, which is what selections need.
struct Position {
    std::int64_t row = 0;
    std::int64_t column = 0;
    auto operator<=>(const Position&) const = default;
};

struct Cursor {
    std::int64_t row = 0;
    std::int64_t column = 0;
    bool wrapPending = false;
    bool operator==(const Cursor&) const = default;
};

// extent: leading columns that hold content; every cell at or after it is the default blank cell.
// wrapped: the row's text continues on the next row because the cursor autowrapped off its end.
// uniform: every cell of the row is known to equal its first cell. Set only by the paths that
// fill a whole row with one cell, cleared by every other write; false just means "not known", so
// a fresh record is never wrong. Repeated coloured clears and scrolls skip comparing, filling
// and archiving the cells of rows that carry it.
// textSlot: 1 + the slot of the encoded text a plain run wrote the row from (printed_rows.h), or
// 0; cleared by every other write, as uniform is.
// uniform and textSlot are caches, not part of the row's value: two records compare by extent and
// wrapped alone.
// staleEnd: above 0 only inside a feed, for a row blanked whose cells have not all been written
// yet (see TerminalScreen::blankRow): every cell is its first cell, whatever cells 1 to
// staleEnd - 1 still hold, except the cells from writtenFrom to writtenTo - 1 (none when they
// are equal, and then the row is uniform), written since; writtenFrom is never 0. The cells from
// max(staleEnd, writtenTo) on are default blanks. Columns fit 16 bits.
struct LineInfo {
    std::int64_t extent = 0;
    bool wrapped = false;
    bool uniform = false;
    std::uint32_t textSlot = 0;
    std::uint16_t staleEnd = 0;
    std::uint16_t writtenFrom = 0;
    std::uint16_t writtenTo = 0;
    bool operator==(const LineInfo& other) const {
        return extent == other.extent && wrapped == other.wrapped;
    }
};
static_assert(sizeof(LineInfo) <= 24, "rows move with their records: keep them small");

}  // namespace plumvane
