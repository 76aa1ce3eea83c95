// The Reflow line builder: rows in, rows of the new width out, positions carried as offsets.
#include "core/reflow.h"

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
    if (!chunk.empty()) {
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
