// The Reflow line builder: rows in, rows of the new width out, positions carried as offsets.
#include "core/reflow.h"

#include "core/archived_text.h"

#include <algorithm>
#include <cstring>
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

// The first `count` cells of an archived row (cells past its text are blanks), cut into pieces
// that fit the row being built. `endsLine`: the row's last piece ends its logical line.
void Reflow::appendEncoded(const ArchivedRow& row, std::int64_t count, bool endsLine) {
    const std::span<const std::uint8_t> text = row.text();
    const std::span<const StyleChange> styles = row.styles();
    // A text without escaped cells (plain rows, and coloured rows of ASCII) is cut at byte
    // offsets; any other is walked.
    const bool bytesAreCells = row.isPlainASCII() || text.empty() ||
                               std::memchr(text.data(), archiveEscape, text.size()) == nullptr;
    const std::optional<std::size_t> textCells = row.textCellCount();
    ArchivedCellWalker in(text);
    std::size_t walked = 0;  // cells the walker has passed
    std::size_t run = 0;
    for (std::int64_t done = 0; done < count;) {
        if (buildingFull()) emitRow(true);
        const std::int64_t piece = std::min(count - done, columns - buildingCount());
        // A plain row after default-coloured cells changes no colours.
        if (!styles.empty() || encodedChunk.foreground != Color::defaultForeground() ||
            encodedChunk.background != Color::defaultBackground())
            colourPiece(styles, run, done, piece);
        const bool rest = done + piece == count;
        if (bytesAreCells) {
            const std::size_t at = std::min(static_cast<std::size_t>(done), text.size());
            const std::size_t size = std::min(static_cast<std::size_t>(piece), text.size() - at);
            // The text ends with a cell that is not a space; a piece cut before that end may
            // end in spaces.
            std::size_t nonBlankEnd = size;
            if (at + size < text.size())
                while (nonBlankEnd > 0 && text[at + nonBlankEnd - 1] == ' ') --nonBlankEnd;
            appendPiece(text.subspan(at, size), {nonBlankEnd, nonBlankEnd}, size, piece, false);
        } else if (rest && (textCells || endsLine)) {
            // The rest of the text, unwalked. Its cell count is recorded, or not needed: an
            // archived row's text holds no cell past its extent, and as the line ends here the
            // blanks after it are never written out.
            const std::span<const std::uint8_t> bytes = text.subspan(in.position());
            const bool escaped = std::memchr(bytes.data(), archiveEscape, bytes.size()) != nullptr;
            const std::size_t cells = textCells ? *textCells - std::min(*textCells, walked)
                                                : static_cast<std::size_t>(piece);
            const std::optional<std::size_t> nonBlankCells =
                textCells ? std::optional<std::size_t>(cells) : std::nullopt;
            appendPiece(bytes, {bytes.size(), nonBlankCells}, cells, piece, escaped);
        } else {
            const ArchivedCellWalker::Cells cells = in.nextCells(static_cast<std::size_t>(piece));
            walked += cells.count;
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(cells.bytes.data());
            appendPiece({bytes, cells.bytes.size()}, {cells.nonBlankEnd, cells.nonBlankCells},
                        cells.count, piece, cells.escaped);
        }
        done += piece;
    }
}

// `count` cells into the row being built: the `cells` that `bytes` encode, then blanks.
void Reflow::appendPiece(std::span<const std::uint8_t> bytes,
                         NonBlank nonBlank,
                         std::size_t cells,
                         std::int64_t count,
                         bool escaped) {
    EncodedChunk& e = encodedChunk;
    if (nonBlank.bytes > 0) {
        e.textEnd = e.textSize + nonBlank.bytes;
        e.textEndCells =
            nonBlank.cells
                ? std::optional<std::size_t>(static_cast<std::size_t>(e.cells) + *nonBlank.cells)
                : std::nullopt;
    }
    const std::size_t spaces =
        static_cast<std::size_t>(count) - std::min(cells, static_cast<std::size_t>(count));
    e.pieces.push_back({bytes.data(), bytes.size(), spaces});
    e.textSize += bytes.size() + spaces;
    e.cells += count;
    e.escaped = e.escaped || escaped;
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

}  // namespace plumvane
