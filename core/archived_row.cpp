// Encoding of rows into ArchivedRow records and the way back to cells. The encoded form is read
// directly by the selection queries (snapshot.cpp) through the cell walker in archived_text.h.
#include "core/archived_row.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "core/archived_text.h"
#include "core/block_pool.h"

namespace plumvane {

namespace {

constexpr std::size_t headerSize = 2 * sizeof(std::uint32_t);
static_assert(headerSize % alignof(StyleChange) == 0, "runs must start aligned inside the block");

constexpr StyleChange defaultRun(std::int64_t column) {
    return {column, Color::defaultForeground(), Color::defaultBackground()};
}
constexpr bool isDefaultPair(const StyleChange& run) {
    return run.foreground == Color::defaultForeground() &&
           run.background == Color::defaultBackground();
}

constexpr bool isPrintableAscii(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; }

// The first two bytes of a cell's text as one little-endian number: a text of one printable
// byte, the one form that needs no escape, is exactly a number from 0x20 to 0x7E (a second byte
// makes it 0x100 or more).
std::uint32_t textHead(const Cell& cell) {
    std::uint16_t head;
    std::memcpy(&head, cell.text.data(), sizeof head);
    static_assert(std::endian::native == std::endian::little);
    return head;
}
constexpr bool isPlainHead(std::uint32_t head) { return head - 0x20u <= 0x7Eu - 0x20u; }

// The byte a cell encodes to when it needs no escape, or 0 when it needs the 0xFF form.
std::uint8_t plainByte(const Cell& cell) {
    const std::uint32_t head = textHead(cell);
    return isPlainHead(head) ? static_cast<std::uint8_t>(head) : 0;
}

// Eight bytes at a time: every reflowed ASCII row passes through here. For a byte b below 0x80,
// b + 0x60 keeps the high bit clear exactly when b < 0x20, and b + 1 sets it exactly when
// b = 0x7F; neither sum carries into the next byte.
bool allPrintableAscii(std::string_view bytes) {
    constexpr std::uint64_t high = 0x8080808080808080u;
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t x;
        std::memcpy(&x, bytes.data() + i, sizeof x);
        const std::uint64_t bad =
            (x & high) | (~(x + 0x6060606060606060u) & high) | ((x + 0x0101010101010101u) & high);
        if (bad) return false;
    }
    for (; i < bytes.size(); ++i)
        if (!isPrintableAscii(static_cast<std::uint8_t>(bytes[i]))) return false;
    return true;
}

std::uint8_t* writeLeb128(std::uint8_t* out, std::size_t value) {
    while (value >= 0x80) {
        *out++ = static_cast<std::uint8_t>(value | 0x80);
        value >>= 7;
    }
    *out++ = static_cast<std::uint8_t>(value);
    return out;
}

// A cell whose text needs the 0xFF form. The whole inline text is copied and the write moves on
// by its size: a fixed-size copy is two moves, where one of the text's own size is a library
// call. `out` always has room for a cell's largest encoding.
std::uint8_t* encodeEscaped(std::uint8_t* out, const Cell& cell) {
    const std::size_t size = cell.text.size();
    *out++ = archiveEscape;
    out = writeLeb128(out, size);
    std::memcpy(out, cell.text.data(), CellText::capacity);
    return out + size;
}

// A cell's two colours as one word: they lie side by side, so a run boundary is one comparison.
// A run keeps them in the same order.
std::uint64_t colourPair(const Cell& cell) {
    static_assert(offsetof(Cell, background) == offsetof(Cell, foreground) + sizeof(Color));
    static_assert(offsetof(StyleChange, background) ==
                  offsetof(StyleChange, foreground) + sizeof(Color));
    std::uint64_t pair;
    std::memcpy(&pair, reinterpret_cast<const unsigned char*>(&cell) + offsetof(Cell, foreground),
                sizeof pair);
    return pair;
}

// Room to encode a row before its size is known: a cell takes at most the escape, a one-byte
// length and its text, and starts at most one run; the closing run makes one more.
struct EncodingScratch {
    static constexpr std::size_t maxCellBytes = 2 + CellText::capacity;
    std::unique_ptr<std::uint8_t[]> text;
    std::unique_ptr<StyleChange[]> runs;
    std::size_t cells = 0;

    void reserve(std::size_t count) {
        if (count <= cells) return;
        cells = count;
        text = std::make_unique<std::uint8_t[]>(count * maxCellBytes);
        runs = std::make_unique<StyleChange[]>(count + 1);
    }
};

std::uint16_t clampedWidth(std::int64_t width) {
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(width, 0, ArchivedRow::maxWidth));
}

}  // namespace

ArchivedRow::ArchivedRow(std::span<const Cell> cells, std::int64_t width, LineInfo info)
    : width_(clampedWidth(width)) {
    if (cells.size() > width_) cells = cells.first(width_);
    setInfo(info);
    if (cells.empty()) return;
    // A row the grid knows to hold one blank everywhere (what a coloured clear or scroll leaves)
    // is one run and no text, without reading its cells.
    if (info.uniform && cells.front().text.isSpace()) {
        encodeUniformBlanks(cells.front(), cells.size());
        return;
    }

    // Most archived rows are default-coloured printable ASCII: one byte per cell up to the last
    // one that is not a space, and no runs. One pass copies the bytes while it checks.
    thread_local EncodingScratch scratch;
    scratch.reserve(cells.size());
    std::uint8_t* const text = scratch.text.get();
    std::size_t plainEnd = 0;
    while (plainEnd < cells.size()) {
        const std::uint8_t byte = plainDefaultByte(cells[plainEnd]);
        if (byte == 0) break;
        text[plainEnd++] = byte;
    }
    if (plainEnd == cells.size()) {
        while (plainEnd > 0 && text[plainEnd - 1] == ' ') --plainEnd;
        if (plainEnd > 0) {
            allocateBlock(0, plainEnd, true);
            std::memcpy(textData(), text, plainEnd);
        }
        return;
    }
    // A blank row in one colour: what scrolls off while a background colour is set, up to a
    // screenful from one short scroll sequence. One comparison of the row with itself shifted by
    // a cell finds it; it is one run and no text. (A default-coloured blank row took the plain
    // path above, so this run is never the default pair.)
    if (cells.front().text.isSpace() &&
        std::memcmp(cells.data(), cells.data() + 1, (cells.size() - 1) * sizeof(Cell)) == 0) {
        encodeUniformBlanks(cells.front(), cells.size());
        return;
    }
    // Any other row: its text and its runs into the scratch space, then one block of the exact
    // size.
    std::size_t last = cells.size();  // one past the last cell whose text is not " "
    while (last > 0 && cells[last - 1].text.isSpace()) --last;
    // One pass over the cells for the text and the runs. The text is taken on the guess that
    // every cell is one plain byte, checked on the way without a branch: the largest distance
    // of a cell's head above 0x20 (a head below it wraps round to a larger one; the spaces after
    // `last` are at distance 0) shows whether any cell needs the escaped form, and only a row
    // with one is encoded again. The runs include the trailing spaces: every cell writes a run
    // into the free slot and only a change of colours keeps it, as coloured output changes
    // colour every few cells, at no pattern a branch could predict.
    StyleChange* const runs = scratch.runs.get();
    StyleChange* run = runs;  // the next free slot
    std::uint64_t pair = colourPair(Cell::blank());
    std::uint32_t highest = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::uint32_t head = textHead(cells[i]);
        text[i] = static_cast<std::uint8_t>(head);
        highest = std::max(highest, head - 0x20u);
        const std::uint64_t next = colourPair(cells[i]);
        run->column = static_cast<std::int64_t>(i);
        std::memcpy(reinterpret_cast<unsigned char*>(run) + offsetof(StyleChange, foreground),
                    &next, sizeof next);
        run += next != pair;
        pair = next;
    }
    const bool escaped = highest > 0x7Eu - 0x20u;
    std::uint8_t* out = text + last;
    if (escaped) {
        out = text;
        for (std::size_t i = 0; i < last; ++i) {
            if (const std::uint8_t byte = plainByte(cells[i]))
                *out++ = byte;
            else
                out = encodeEscaped(out, cells[i]);
        }
    }
    if (cells.size() < width_ && pair != colourPair(Cell::blank()))
        *run++ = defaultRun(static_cast<std::int64_t>(cells.size()));
    const auto runCount = static_cast<std::size_t>(run - runs);
    const auto textSize = static_cast<std::size_t>(out - text);
    const bool plain = !escaped && runCount == 0;
    if (runCount > 0 || textSize > 0) {
        allocateBlock(runCount, textSize, plain);
        std::copy(runs, runs + runCount, runsData());
        if (textSize > 0) std::memcpy(textData(), text, textSize);
    }
    setPlain(plain);
}

// `count` cells that all are `blank` (text " "): no text, and one run unless the run is the
// default pair, closed where the cells end when the row is wider.
void ArchivedRow::encodeUniformBlanks(const Cell& blank, std::size_t count) {
    const StyleChange runs[] = {{0, blank.foreground, blank.background},
                                defaultRun(static_cast<std::int64_t>(count))};
    if (isDefaultPair(runs[0])) return;
    const std::size_t runCount = count < width_ ? 2 : 1;
    allocateBlock(runCount, 0, false);
    std::copy(runs, runs + runCount, runsData());
    setPlain(false);
}

ArchivedRow::ArchivedRow(std::string_view ascii, std::int64_t width, LineInfo info)
    : width_(clampedWidth(width)) {
    if (ascii.size() > width_) ascii = ascii.substr(0, width_);
    std::size_t last = ascii.size();
    while (last > 0 && ascii[last - 1] == ' ') --last;
    const std::string_view kept = ascii.substr(0, last);
    if (!allPrintableAscii(kept)) {
        // A byte the ASCII form cannot hold (a caller's mistake): encode it as a cell of its own
        // so the isPlainASCII promise stays true for every row that carries it.
        std::vector<Cell> cells(ascii.size());
        for (std::size_t i = 0; i < ascii.size(); ++i) cells[i].text = CellText(ascii.substr(i, 1));
        *this = ArchivedRow(std::span<const Cell>(cells), width, info);
        return;
    }
    setInfo(info);
    if (!kept.empty()) {
        allocateBlock(0, kept.size(), true);
        std::memcpy(textData(), kept.data(), kept.size());
    }
}

// Rows scrolled off by a long run of text come here one after another: a fresh row's block is
// taken and filled directly, without the general piece copy.
ArchivedRow ArchivedRow::fromEncoded(std::span<const std::uint8_t> text,
                                     std::span<const StyleChange> styles,
                                     std::int64_t width,
                                     LineInfo info,
                                     bool escaped) {
    ArchivedRow row;
    row.width_ = clampedWidth(width);
    row.setInfo(info);
    if (text.empty() && styles.empty()) return row;
    const bool plain = styles.empty() && !escaped;
    row.attachBlock(styles.size(), text.size(), plain);
    std::copy(styles.begin(), styles.end(), row.runsData());
    if (!text.empty()) std::memcpy(row.textData(), text.data(), text.size());
    row.setPlain(plain);
    return row;
}

ArchivedRow ArchivedRow::fromPieces(std::span<const EncodedPiece> pieces,
                                    std::size_t textSize,
                                    std::optional<std::size_t> textCells,
                                    std::span<const StyleChange> styles,
                                    std::int64_t width,
                                    LineInfo info,
                                    bool escaped) {
    ArchivedRow row;
    row.width_ = clampedWidth(width);
    row.setInfo(info);
    std::size_t available = 0;
    for (const EncodedPiece& piece : pieces) available += piece.size + piece.spaces;
    textSize = std::min(textSize, available);
    if (textSize == 0 && styles.empty()) return row;
    const bool plain = styles.empty() && !escaped;
    row.allocateBlock(styles.size(), textSize, plain);
    std::copy(styles.begin(), styles.end(), row.runsData());
    std::uint8_t* out = row.textData();
    for (std::size_t i = 0, left = textSize; left > 0 && i < pieces.size(); ++i) {
        const std::size_t bytes = std::min(left, pieces[i].size);
        if (bytes > 0) std::memcpy(out, pieces[i].bytes, bytes);
        const std::size_t spaces = std::min(left - bytes, pieces[i].spaces);
        if (spaces > 0) std::memset(out + bytes, ' ', spaces);
        out += bytes + spaces;
        left -= bytes + spaces;
    }
    row.setPlain(plain);
    if (textCells && row.block()) row.recordTextCells(*textCells);
    return row;
}

ArchivedRow::ArchivedRow(const ArchivedRow& other)
    : low_(other.low_ & (wrappedBit | plainBit)), width_(other.width_), extent_(other.extent_) {
    const std::uint8_t* source = other.block();
    if (!source) return;
    if (other.isBare()) {
        attachBlock(0, other.bareTextSize(), true);
        std::memcpy(textData(), source, other.bareTextSize());
        return;
    }
    const std::size_t size = other.blockSize();
    setBlock(static_cast<std::uint8_t*>(block_pool::allocate(size)));
    std::memcpy(block(), source, size);
}

ArchivedRow::ArchivedRow(ArchivedRow&& other) noexcept
    : low_(std::exchange(other.low_, plainBit)),
      high_(std::exchange(other.high_, 0)),
      width_(std::exchange(other.width_, 0)),
      extent_(std::exchange(other.extent_, 0)) {}

ArchivedRow& ArchivedRow::operator=(const ArchivedRow& other) {
    if (this != &other) *this = ArchivedRow(other);
    return *this;
}

ArchivedRow& ArchivedRow::operator=(ArchivedRow&& other) noexcept {
    if (this != &other) {
        freeBlock();
        low_ = std::exchange(other.low_, plainBit);
        high_ = std::exchange(other.high_, 0);
        width_ = std::exchange(other.width_, 0);
        extent_ = std::exchange(other.extent_, 0);
    }
    return *this;
}

ArchivedRow::~ArchivedRow() { freeBlock(); }

void ArchivedRow::setWrapped(bool wrapped) {
    low_ = wrapped ? (low_ | wrappedBit) : (low_ & ~wrappedBit);
}

std::span<const std::uint8_t> ArchivedRow::text() const {
    if (!block()) return {};
    if (isBare()) return {block(), bareTextSize()};
    return {textData(), header(1)};
}

std::span<const StyleChange> ArchivedRow::styles() const {
    if (!block() || isBare()) return {};
    return {runsData(), runCount()};
}

std::optional<std::size_t> ArchivedRow::textCellCount() const {
    if (!block()) return 0;
    if (isBare()) return bareTextSize();  // one byte per cell
    const std::uint32_t recorded = header(0) >> 16;
    if (recorded == 0) return std::nullopt;
    return recorded - 1;
}

std::vector<Cell> ArchivedRow::restoredCells() const {
    std::vector<Cell> cells;
    restoreInto(cells);
    return cells;
}

void ArchivedRow::restoreInto(std::vector<Cell>& cells) const {
    cells.assign(width_, Cell::blank());
    std::size_t column = 0;
    for (ArchivedCellWalker walker(text()); column < width_ && !walker.done(); ++column)
        cells[column].text = walker.next().cellText();
    const std::span<const StyleChange> runs = styles();
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (isDefaultPair(runs[i])) continue;
        const std::int64_t end = i + 1 < runs.size() ? runs[i + 1].column : width_;
        const auto from =
            static_cast<std::size_t>(std::clamp<std::int64_t>(runs[i].column, 0, width_));
        const auto to = static_cast<std::size_t>(std::clamp<std::int64_t>(end, 0, width_));
        for (std::size_t c = from; c < to; ++c) {
            cells[c].foreground = runs[i].foreground;
            cells[c].background = runs[i].background;
        }
    }
}

ArchivedRow ArchivedRow::withWidth(std::int64_t width) const& {
    return ArchivedRow(*this).withWidth(width);
}

ArchivedRow ArchivedRow::withWidth(std::int64_t width) && {
    const std::uint32_t oldWidth = width_;
    width_ = clampedWidth(width);
    // A plain row has no runs: its block is not even read, which keeps a width change over a
    // long plain history from touching every row's text.
    if (isPlainASCII()) return std::move(*this);
    const std::span<const StyleChange> runs = styles();
    if (width_ > oldWidth && !runs.empty() && !isDefaultPair(runs.back())) {
        appendStyle(defaultRun(oldWidth));
    } else if (width_ < oldWidth) {
        // Runs that start at or past the new width colour no cell any more; keeping them would
        // leave run columns outside the row.
        std::size_t kept = runs.size();
        while (kept > 0 && runs[kept - 1].column >= width_) --kept;
        if (kept < runs.size()) truncateStyles(kept);
    }
    return std::move(*this);
}

bool ArchivedRow::operator==(const ArchivedRow& other) const {
    const auto a = text(), b = other.text();
    const auto s = styles(), t = other.styles();
    constexpr std::uint32_t compared = wrappedBit | plainBit;  // not the block's form
    return width_ == other.width_ && extent_ == other.extent_ &&
           (low_ & compared) == (other.low_ & compared) && std::ranges::equal(a, b) &&
           std::ranges::equal(s, t);
}

// ---- the heap block ----

std::uint32_t ArchivedRow::header(int index) const {
    std::uint32_t value;
    std::memcpy(&value, block() + index * sizeof(std::uint32_t), sizeof value);
    return value;
}

void ArchivedRow::setHeader(int index, std::uint32_t value) {
    std::memcpy(block() + index * sizeof(std::uint32_t), &value, sizeof value);
}

std::size_t ArchivedRow::blockSize() const {
    if (isBare()) return bareTextSize();
    return headerSize + runCount() * sizeof(StyleChange) + header(1);
}

// A bare block has no runs: its run array is empty, at the block's start.
StyleChange* ArchivedRow::runsData() const {
    return std::launder(reinterpret_cast<StyleChange*>(block() + (isBare() ? 0 : headerSize)));
}

std::uint8_t* ArchivedRow::textData() const {
    if (isBare()) return block();
    return block() + headerSize + runCount() * sizeof(StyleChange);
}

std::size_t ArchivedRow::runCount() const { return isBare() ? 0 : header(0) & 0xFFFF; }

void ArchivedRow::recordTextCells(std::size_t cells) {
    // Kept as count + 1 in the run count's upper half, 0 meaning not recorded; a bare block's
    // text is one byte per cell, so its count is known without.
    if (isBare() || cells + 1 > 0xFFFF) return;
    setHeader(0, static_cast<std::uint32_t>(runCount() | ((cells + 1) << 16)));
}

void ArchivedRow::allocateBlock(std::size_t runCount, std::size_t textSize, bool plain) {
    freeBlock();
    attachBlock(runCount, textSize, plain);
}

void ArchivedRow::attachBlock(std::size_t runCount, std::size_t textSize, bool plain) {
    if (plain && runCount == 0 && textSize > 0 && textSize <= 0xFFFF) {
        auto* const bare = static_cast<std::uint8_t*>(block_pool::allocate(textSize));
        if (setBareBlock(bare, textSize)) return;
        block_pool::release(bare, textSize);
    }
    setBlock(static_cast<std::uint8_t*>(
        block_pool::allocate(headerSize + runCount * sizeof(StyleChange) + textSize)));
    setHeader(0, static_cast<std::uint32_t>(runCount));
    setHeader(1, static_cast<std::uint32_t>(textSize));
    // StyleChange is an implicit-lifetime type: the storage from operator new holds the runs as
    // soon as they are written.
}

void ArchivedRow::freeBlock() {
    // Most records of a consumed history have no block left: no call for them.
    if (std::uint8_t* b = block()) {
        block_pool::release(b, blockSize());
        setBlock(nullptr);
    }
}

bool ArchivedRow::setBareBlock(std::uint8_t* block, std::size_t textSize) {
    const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(block));
    if (address >> 48 != 0) return false;
    low_ = static_cast<std::uint32_t>(address) | (low_ & (wrappedBit | plainBit)) | bareBit;
    high_ = static_cast<std::uint32_t>(textSize << 16) | static_cast<std::uint32_t>(address >> 32);
    return true;
}

void ArchivedRow::setInfo(LineInfo info) {
    const auto extent =
        static_cast<std::uint32_t>(std::clamp<std::int64_t>(info.extent, 0, width_));
    extent_ = static_cast<std::uint16_t>(extent);
    setWrapped(info.wrapped);
}

void ArchivedRow::setPlain(bool plain) { low_ = plain ? (low_ | plainBit) : (low_ & ~plainBit); }

void ArchivedRow::appendStyle(const StyleChange& style) {
    const std::span<const StyleChange> runs = styles();
    replaceStyles(runs, &style);
}

void ArchivedRow::truncateStyles(std::size_t count) {
    replaceStyles(styles().first(count), nullptr);
}

// Into a block of the new size (a block is given back with the size it has then); the old block
// stays alive until its runs and text are copied.
void ArchivedRow::replaceStyles(std::span<const StyleChange> runs, const StyleChange* extra) {
    const std::span<const std::uint8_t> bytes = text();
    const std::optional<std::size_t> cells = textCellCount();
    ArchivedRow old;
    old.low_ = low_;
    old.high_ = high_;
    setBlock(nullptr);
    const std::size_t runCount = runs.size() + (extra ? 1 : 0);
    if (runCount == 0 && bytes.empty()) return;
    allocateBlock(runCount, bytes.size(), false);
    std::copy(runs.begin(), runs.end(), runsData());
    if (extra) runsData()[runs.size()] = *extra;
    if (!bytes.empty()) std::memcpy(textData(), bytes.data(), bytes.size());
    if (cells) recordTextCells(*cells);
}

}  // namespace plumvane
