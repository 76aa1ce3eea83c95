// The Reflow line builder: rows in, rows of the new width out, positions carried as offsets.
#include "core/reflow.h"

#include "core/archived_text.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>

namespace plumvane {

Reflow::Reflow(std::int64_t columns) : columns(std::max<std::int64_t>(columns, 1)) {
    chunk.reserve(static_cast<std::size_t>(this->columns));
}

void Reflow::emitRow(bool wrapped) {
    const LineInfo info{buildingCount(), wrapped};
    if (encodedChunk.cells > 0) {
        emitEncoded(info);
    } else if (!chunk.empty()) {
        rows.emplace_back(std::span<const Cell>(chunk), columns, info);
        chunk.clear();  // keeps its storage for the next row
    } else {
        rows.emplace_back(std::string_view(), columns, info);
    }
}

void Reflow::markAnchor(bool anchor) {
    if (anchor) anchoredRow = lineStart + lineLength / columns;
}

void Reflow::appendASCII(const ArchivedRow& row, bool anchor) { appendArchived(row, anchor); }

void Reflow::appendCells(std::span<const Cell> cells,
                         std::int64_t extent,
                         bool wrapped,
                         std::optional<RowCursor> rowCursor,
                         std::optional<std::int64_t> savedColumn,
                         bool anchor) {
    markAnchor(anchor);
    const auto size = static_cast<std::int64_t>(cells.size());
    if (savedColumn) savedCursorOffset = lineLength + std::max<std::int64_t>(*savedColumn, 0);
    std::int64_t count = wrapped ? size : std::clamp<std::int64_t>(extent, 0, size);
    if (rowCursor) {
        const std::int64_t k =
            std::clamp<std::int64_t>(rowCursor->column + (rowCursor->wrapPending ? 1 : 0), 0, size);
        cursorOffset = lineLength + k;
        cursorCanWrap = k > 0 && count >= k;
        // The cells up to the cursor belong to the line even when blank, so the cursor keeps
        // its place after the text.
        count = std::max(count, k);
    }
    if (count >= 1 && encodedChunk.cells > 0) moveEncodedToCells();
    for (const Cell& cell : cells.first(static_cast<std::size_t>(count))) {
        if (static_cast<std::int64_t>(chunk.size()) == columns) emitRow(true);
        chunk.push_back(cell);
    }
    lineLength += count;
    if (!wrapped) finishLine();
}

void Reflow::finishLine() {
    if (cursorOffset) {
        // A cursor right after text that exactly fills the line's last row rests on that row's
        // last column with a pending wrap, as if the last character had just been written.
        const bool pending = cursorCanWrap && *cursorOffset == lineLength && buildingFull();
        const std::int64_t o = pending ? *cursorOffset - 1 : *cursorOffset;
        const std::int64_t row = lineStart + o / columns;
        if (static_cast<std::int64_t>(rows.size()) < row) emitRow(true);
        cursor = Cursor{row, o % columns, pending};
    }
    emitRow(false);
    if (savedCursorOffset) {
        // A saved cursor beyond the line's last row is pulled back to that row's last column.
        const std::int64_t produced = static_cast<std::int64_t>(rows.size()) - lineStart;
        const std::int64_t o = std::min(produced * columns - 1, *savedCursorOffset);
        savedCursor = Position{lineStart + o / columns, o % columns};
    }
    lineStart = static_cast<std::int64_t>(rows.size());
    lineLength = 0;
    cursorOffset.reset();
    savedCursorOffset.reset();
}

void Reflow::appendArchived(const ArchivedRow& row, bool anchor) {
    appendArchived(ArchivedRow(row), anchor);
}

void Reflow::appendArchived(ArchivedRow&& row, bool anchor) {
    const LineInfo info = row.info();
    if (!chunk.empty()) {
        // The row being built already holds cells (from the grid): join it as cells.
        row.restoreInto(scratch_);
        appendCells(scratch_, info.extent, info.wrapped, std::nullopt, std::nullopt, anchor);
        return;
    }
    markAnchor(anchor);
    const std::int64_t count = info.wrapped ? row.width() : info.extent;
    if (encodedChunk.cells == 0) held_.clear();
    held_.push_back(std::move(row));
    appendEncoded(held_.back(), count, !info.wrapped);
    lineLength += count;
    if (!info.wrapped) finishLine();
}

namespace {

// Cuts the text of one archived row into consecutive pieces of cells, from column 0.
class TextCutter {
public:
    // `endsLine`: the row's last piece ends its logical line.
    TextCutter(const ArchivedRow& row, bool endsLine)
        : text_(row.text()),
          textCells_(row.textCellCount()),
          // A text without escaped cells (plain rows, and coloured rows of ASCII) is cut at
          // byte offsets; any other is walked. An escaped cell takes two bytes or more, so a
          // text with as many recorded cells as bytes has none.
          bytesAreCells_(row.isPlainASCII() || text_.empty() || textCells_ == text_.size() ||
                         std::memchr(text_.data(), archiveEscape, text_.size()) == nullptr),
          endsLine_(endsLine),
          walker_(text_) {}

    // Cells done ... done + count - 1; `last`: they are the last the row gives.
    EncodedCut next(std::int64_t done, std::int64_t count, bool last) {
        if (bytesAreCells_) return byOffsets(static_cast<std::size_t>(done), count);
        if (last && (textCells_ || endsLine_)) return rest(count);
        return walked(count);
    }

private:
    EncodedCut byOffsets(std::size_t done, std::int64_t count) const {
        const std::size_t at = std::min(done, text_.size());
        const std::size_t size = std::min(static_cast<std::size_t>(count), text_.size() - at);
        // The text ends with a cell that is not a space; a piece cut before that end may end
        // in spaces.
        std::size_t nonBlank = size;
        if (at + size < text_.size())
            while (nonBlank > 0 && text_[at + nonBlank - 1] == ' ') --nonBlank;
        return {text_.subspan(at, size), size, nonBlank, nonBlank, false};
    }

    // The rest of the text, unwalked. Its cell count is recorded, or not needed: an archived
    // row's text holds no cell past its extent, and as the line ends here the blanks after it
    // are never written out.
    EncodedCut rest(std::int64_t count) const {
        const std::span<const std::uint8_t> bytes = text_.subspan(walker_.position());
        const bool escaped = std::memchr(bytes.data(), archiveEscape, bytes.size()) != nullptr;
        if (!textCells_) return {bytes, static_cast<std::size_t>(count), bytes.size(), {}, escaped};
        const std::size_t cells = *textCells_ - std::min(*textCells_, walked_);
        return {bytes, cells, bytes.size(), cells, escaped};
    }

    EncodedCut walked(std::int64_t count) {
        const ArchivedCellWalker::Cells cells = walker_.nextCells(static_cast<std::size_t>(count));
        walked_ += cells.count;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(cells.bytes.data());
        return {{bytes, cells.bytes.size()},
                cells.count,
                cells.nonBlankEnd,
                cells.nonBlankCells,
                cells.escaped};
    }

    std::span<const std::uint8_t> text_;
    std::optional<std::size_t> textCells_;
    bool bytesAreCells_;
    bool endsLine_;
    ArchivedCellWalker walker_;
    std::size_t walked_ = 0;  // cells the walker has passed
};

}  // namespace

// The first `count` cells of an archived row (cells past its text are blanks), cut into pieces
// that fit the row being built.
void Reflow::appendEncoded(const ArchivedRow& row, std::int64_t count, bool endsLine) {
    const std::span<const StyleChange> styles = row.styles();
    TextCutter cutter(row, endsLine);
    std::size_t run = 0;
    for (std::int64_t done = 0; done < count;) {
        if (buildingFull()) emitRow(true);
        const std::int64_t piece = std::min(count - done, columns - buildingCount());
        // A plain row after default-coloured cells changes no colours.
        if (!styles.empty() || encodedChunk.foreground != Color::defaultForeground() ||
            encodedChunk.background != Color::defaultBackground())
            colourPiece(styles, run, done, piece);
        appendPiece(cutter.next(done, piece, done + piece == count), piece);
        done += piece;
    }
}

// `count` cells into the row being built: the cells of `cut`, then blanks.
void Reflow::appendPiece(const EncodedCut& cut, std::int64_t count) {
    EncodedChunk& e = encodedChunk;
    if (cut.nonBlankBytes > 0) {
        e.textEnd = e.textSize + cut.nonBlankBytes;
        e.textEndCells = std::nullopt;
        if (cut.nonBlankCells)
            e.textEndCells = static_cast<std::size_t>(e.cells) + *cut.nonBlankCells;
    }
    const auto cells = static_cast<std::size_t>(count);
    const std::size_t spaces = cells - std::min(cut.cells, cells);
    e.pieces.push_back({cut.bytes.data(), cut.bytes.size(), spaces});
    e.textSize += cut.bytes.size() + spaces;
    e.cells += count;
    e.escaped = e.escaped || cut.escaped;
}

// The runs of `styles` that colour cells from ... from + count - 1 of their row, moved to the
// columns those cells take in the row being built. `run` is the first run not yet passed.
void Reflow::colourPiece(std::span<const StyleChange> styles,
                         std::size_t& run,
                         std::int64_t from,
                         std::int64_t count) {
    const std::int64_t at = encodedChunk.cells;
    while (run < styles.size() && styles[run].column <= from) ++run;
    if (run > 0)
        setEncodedColors(at, styles[run - 1].foreground, styles[run - 1].background);
    else
        setEncodedColors(at, Color::defaultForeground(), Color::defaultBackground());
    std::size_t end = run;
    while (end < styles.size() && styles[end].column < from + count) ++end;
    if (end == run) return;
    // Every run after the first of a piece changes colours, as the row's runs do.
    EncodedChunk& e = encodedChunk;
    for (; run < end; ++run) {
        const StyleChange& change = styles[run];
        if (change.foreground == e.foreground && change.background == e.background) continue;
        e.styles.push_back({at + change.column - from, change.foreground, change.background});
        e.foreground = change.foreground;
        e.background = change.background;
    }
}

void Reflow::setEncodedColors(std::int64_t column, Color foreground, Color background) {
    EncodedChunk& e = encodedChunk;
    if (foreground == e.foreground && background == e.background) return;
    e.styles.push_back({column, foreground, background});
    e.foreground = foreground;
    e.background = background;
}

ArchivedRow Reflow::encodedRow(std::int64_t width, LineInfo info) const {
    const EncodedChunk& e = encodedChunk;
    return ArchivedRow::fromPieces(e.pieces, e.textEnd, e.textEndCells, e.styles, width, info,
                                   e.escaped);
}

// Archived exactly as the cells constructor would archive the same cells.
void Reflow::emitEncoded(LineInfo info) {
    if (encodedChunk.cells < columns)
        setEncodedColors(encodedChunk.cells, Color::defaultForeground(),
                         Color::defaultBackground());
    rows.push_back(encodedRow(columns, info));
    clearEncoded();
    releaseHeld();
}

void Reflow::moveEncodedToCells() {
    encodedRow(encodedChunk.cells, {}).restoreInto(decoded_);
    chunk.insert(chunk.end(), decoded_.begin(), decoded_.end());
    clearEncoded();
    held_.clear();
}

// Empty again, keeping the storage for the next row.
void Reflow::clearEncoded() {
    EncodedChunk& e = encodedChunk;
    e.pieces.clear();
    e.styles.clear();
    e.cells = 0;
    e.textSize = 0;
    e.textEnd = 0;
    e.textEndCells = 0;
    e.escaped = false;
    e.foreground = Color::defaultForeground();
    e.background = Color::defaultBackground();
}

// The emitted row has its own copy of the bytes: every held row but the last (which may still be
// being appended) can go, and its block with it.
void Reflow::releaseHeld() {
    if (held_.size() <= 1) return;
    std::swap(held_.front(), held_.back());
    held_.resize(1);
}

bool Reflow::fitsWhole(const ArchivedRow& row) const {
    const LineInfo info = row.info();
    return lineLength == 0 && !info.wrapped && info.extent <= columns;
}

void Reflow::appendWhole(ArchivedRow&& row, bool anchor) {
    if (anchor) anchoredRow = static_cast<std::int64_t>(rows.size());
    rows.push_back(std::move(row).withWidth(columns));
    lineStart = static_cast<std::int64_t>(rows.size());
}

void Reflow::appendConsumed(ArchivedRow&& row, bool anchor) {
    if (fitsWhole(row))
        appendWhole(std::move(row), anchor);
    else
        appendArchived(std::move(row), anchor);
}

void Reflow::takeAnchor(const Reflow& next, std::size_t start) {
    if (next.anchoredRow) anchoredRow = static_cast<std::int64_t>(start) + *next.anchoredRow;
}

}  // namespace plumvane
