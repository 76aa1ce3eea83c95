// The Reflow line builder: rows in, rows of the new width out, positions carried as offsets.
#include "core/reflow.h"

#include "core/archived_text.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace plumvane {

Reflow::Reflow(std::int64_t columns) : columns(std::max<std::int64_t>(columns, 1)) {
    asciiChunk.reserve(static_cast<std::size_t>(this->columns));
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
        rows.emplace_back(std::string_view(asciiChunk), columns, info);
        asciiChunk.clear();
    }
}

void Reflow::markAnchor(bool anchor) {
    if (anchor) anchoredRow = lineStart + lineLength / columns;
}

void Reflow::appendASCII(const ArchivedRow& row, bool anchor) {
    markAnchor(anchor);
    const LineInfo info = row.info();
    const std::int64_t count = info.wrapped ? row.width() : info.extent;
    if (encodedChunk.cells > 0) {
        // Plain bytes are already valid encoded cells.
        appendEncoded(row.text(), {}, count);
        lineLength += count;
        if (!info.wrapped) finishLine();
        return;
    }
    const std::string_view text(reinterpret_cast<const char*>(row.text().data()),
                                row.text().size());
    const auto textSize = static_cast<std::int64_t>(text.size());
    for (std::int64_t done = 0; done < count;) {
        if (buildingFull()) emitRow(true);
        const std::int64_t piece = std::min(count - done, columns - buildingCount());
        // Cells past the end of the text are the trimmed trailing spaces.
        const std::int64_t fromText = std::clamp<std::int64_t>(textSize - done, 0, piece);
        const std::string_view bytes = text.substr(
            static_cast<std::size_t>(std::min(done, textSize)), static_cast<std::size_t>(fromText));
        if (!chunk.empty()) {
            for (std::int64_t i = 0; i < fromText; ++i)
                chunk.push_back(Cell{CellText(bytes[i]), Color::defaultForeground(),
                                     Color::defaultBackground()});
            chunk.resize(chunk.size() + static_cast<std::size_t>(piece - fromText), Cell::blank());
        } else {
            asciiChunk.append(bytes);
            asciiChunk.append(static_cast<std::size_t>(piece - fromText), ' ');
        }
        done += piece;
    }
    lineLength += count;
    if (!info.wrapped) finishLine();
}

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
    if (count >= 1 && !asciiChunk.empty()) {
        for (const char byte : asciiChunk)
            chunk.push_back(
                Cell{CellText(byte), Color::defaultForeground(), Color::defaultBackground()});
        asciiChunk.clear();
    }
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
    const LineInfo info = row.info();
    if (!chunk.empty()) {
        // The row being built already holds cells (from the grid): join it as cells.
        row.restoreInto(scratch_);
        appendCells(scratch_, info.extent, info.wrapped, std::nullopt, std::nullopt, anchor);
        return;
    }
    markAnchor(anchor);
    const std::int64_t count = info.wrapped ? row.width() : info.extent;
    appendEncoded(row.text(), row.styles(), count);
    lineLength += count;
    if (!info.wrapped) finishLine();
}

// The first `count` cells of an encoded row (cells past its text are blanks), cut into pieces
// that fit the row being built.
void Reflow::appendEncoded(std::span<const std::uint8_t> text,
                           std::span<const StyleChange> styles,
                           std::int64_t count) {
    if (count >= 1 && !asciiChunk.empty()) moveAsciiToEncoded();
    ArchivedCellWalker in(text);
    std::size_t run = 0;
    for (std::int64_t done = 0; done < count;) {
        if (buildingFull()) emitRow(true);
        const std::int64_t piece = std::min(count - done, columns - buildingCount());
        appendEncodedPiece(in, styles, run, done, piece);
        done += piece;
    }
}

// Cells from ... from + count - 1 of the row that `in` walks, with the runs of `styles` that
// colour them moved to their new columns. `run` is the first run not yet passed.
void Reflow::appendEncodedPiece(ArchivedCellWalker& in,
                                std::span<const StyleChange> styles,
                                std::size_t& run,
                                std::int64_t from,
                                std::int64_t count) {
    EncodedChunk& e = encodedChunk;
    const std::int64_t at = e.cells;
    while (run < styles.size() && styles[run].column <= from) ++run;
    if (run > 0)
        setEncodedColors(at, styles[run - 1].foreground, styles[run - 1].background);
    else
        setEncodedColors(at, Color::defaultForeground(), Color::defaultBackground());
    for (; run < styles.size() && styles[run].column < from + count; ++run)
        setEncodedColors(at + styles[run].column - from, styles[run].foreground,
                         styles[run].background);

    const ArchivedCellWalker::Cells cells = in.nextCells(static_cast<std::size_t>(count));
    if (cells.nonBlankEnd > 0) e.textEnd = e.text.size() + cells.nonBlankEnd;
    e.text += cells.bytes;
    // Cells past the end of the text are the trimmed trailing blanks.
    const std::int64_t remaining = count - static_cast<std::int64_t>(cells.count);
    e.text.append(static_cast<std::size_t>(remaining), ' ');
    e.cells += count;
}

void Reflow::setEncodedColors(std::int64_t column, Color foreground, Color background) {
    EncodedChunk& e = encodedChunk;
    if (foreground == e.foreground && background == e.background) return;
    e.styles.push_back({column, foreground, background});
    e.foreground = foreground;
    e.background = background;
}

// Archived exactly as the cells constructor would archive the same cells.
void Reflow::emitEncoded(LineInfo info) {
    EncodedChunk& e = encodedChunk;
    if (e.cells < columns)
        setEncodedColors(e.cells, Color::defaultForeground(), Color::defaultBackground());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(e.text.data());
    rows.push_back(ArchivedRow::fromEncoded({bytes, e.textEnd}, e.styles, columns, info));
    clearEncoded();
}

void Reflow::moveAsciiToEncoded() {
    EncodedChunk& e = encodedChunk;
    e.text = asciiChunk;
    e.cells = static_cast<std::int64_t>(asciiChunk.size());
    const std::size_t last = asciiChunk.find_last_not_of(' ');
    e.textEnd = last == std::string::npos ? 0 : last + 1;
    asciiChunk.clear();
}

void Reflow::moveEncodedToCells() {
    EncodedChunk& e = encodedChunk;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(e.text.data());
    ArchivedRow::fromEncoded({bytes, e.textEnd}, e.styles, e.cells, {}).restoreInto(decoded_);
    chunk.insert(chunk.end(), decoded_.begin(), decoded_.end());
    clearEncoded();
}

// Empty again, keeping the storage for the next row.
void Reflow::clearEncoded() {
    EncodedChunk& e = encodedChunk;
    e.text.clear();
    e.styles.clear();
    e.cells = 0;
    e.textEnd = 0;
    e.foreground = Color::defaultForeground();
    e.background = Color::defaultBackground();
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
