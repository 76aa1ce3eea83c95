// Reflow: the builder that cuts logical lines again at a new width during a resize, and carries
// the cursor, the saved cursor and the view's top row through the rewrap. Driven by resize.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/archived_row.h"
#include "core/cell.h"

namespace plumvane {

// A piece cut out of an archived row's text: its bytes, the cells they encode, and where its
// last cell whose text is not " " ends (in bytes, and in cells when known).
struct EncodedCut {
    std::span<const std::uint8_t> bytes;
    std::size_t cells = 0;
    std::size_t nonBlankBytes = 0;
    std::optional<std::size_t> nonBlankCells;
    bool escaped = false;  // some cell is in the escaped form
};

// A logical line is a run of rows in which every row but the last is wrapped. Positions inside
// it are kept as offsets (cells from the line's start), which survive any change of width: offset
// o of a line whose first new row is lineStart lands on row lineStart + o / columns, column
// o % columns.
//
//   old width 6:  | h e l l o , |  wrapped       new width 4:  | h e l l |  wrapped
//                 | w o r l d   |                              | o , w o |  wrapped
//                                                              | r l d   |
//   the cursor after "world" is offset 11 in both layouts.
struct Reflow {
    // The old cursor, when it is on the row being appended.
    struct RowCursor {
        std::int64_t column = 0;
        bool wrapPending = false;
    };

    explicit Reflow(std::int64_t columns);

    std::int64_t columns;
    ArchivedRows rows;                         // rows emitted so far
    std::optional<Cursor> cursor;              // row indexes into `rows`
    std::optional<Position> savedCursor;       // likewise
    std::optional<std::int64_t> anchoredRow;   // where the old top row's first cell landed
    std::vector<Cell> chunk;                   // the row being built once it holds cells
    std::int64_t lineStart = 0;                // index in `rows` of the current line's first row
    std::int64_t lineLength = 0;               // cells appended to the current line so far
    std::optional<std::int64_t> cursorOffset;  // the cursor as an offset into the current line
    bool cursorCanWrap = false;                // the current line's content reaches the cursor
    std::optional<std::int64_t> savedCursorOffset;

    // The row being built while it holds cells of archived rows, still encoded: pieces of their
    // texts and their colour runs. Rewrapping history this way copies each byte once, straight
    // into the emitted row's block, and decodes no cell. At most one of encodedChunk and chunk
    // holds cells.
    struct EncodedChunk {
        std::vector<EncodedPiece> pieces;  // into the texts of the held_ rows
        std::vector<StyleChange> styles;   // columns within the row being built
        std::int64_t cells = 0;
        std::size_t textSize = 0;  // bytes of the pieces with their spaces
        std::size_t textEnd = 0;   // bytes through the last cell whose text is not " "
        std::optional<std::size_t> textEndCells = 0;    // and the cells they hold, when known
        bool escaped = false;                           // some piece holds an escaped cell
        Color foreground = Color::defaultForeground();  // the colours in force after the last cell
        Color background = Color::defaultBackground();
    };
    EncodedChunk encodedChunk;

    void emitRow(bool wrapped);
    // A plain-ASCII archived row: the same as appendArchived, which cuts such rows as bytes.
    void appendASCII(const ArchivedRow& row, bool anchor);
    void appendCells(std::span<const Cell> cells,
                     std::int64_t extent,
                     bool wrapped,
                     std::optional<RowCursor> rowCursor,
                     std::optional<std::int64_t> savedColumn,
                     bool anchor);
    void finishLine();
    // An archived row, plain ASCII or not: appended as appendCells would append its restored
    // cells (no cursor, no saved cursor), but in its encoded form. The builder takes the row,
    // since the row being built points into its text until it is emitted.
    void appendArchived(ArchivedRow&& row, bool anchor);
    void appendArchived(const ArchivedRow& row, bool anchor);

    // A row that starts a line, ends it and fits needs no rewrap: rewrapping it would give the
    // same row, so it is carried with only its width changed, without decoding.
    bool fitsWhole(const ArchivedRow& row) const;
    void appendWhole(ArchivedRow&& row, bool anchor);
    // An archived row that is consumed: carried whole when it fits, appended otherwise. A row
    // that keeps its shape moves on with its block; any other one's block is freed as soon as
    // the rows cut from it are emitted, so the pool hands it straight back for the rows that
    // follow.
    void appendConsumed(ArchivedRow&& row, bool anchor);

    // Joining a builder that rewrapped the lines right after this one's, as if this builder had
    // rewrapped them itself: both stand at the end of a line, `next` held no cursor, and its
    // rows are to stand from `start` on in this one's (the caller moves them there).
    void takeAnchor(const Reflow& next, std::size_t start);

private:
    std::int64_t buildingCount() const {
        return static_cast<std::int64_t>(chunk.size()) + encodedChunk.cells;
    }
    bool buildingFull() const { return buildingCount() == columns; }
    void markAnchor(bool anchor);
    void appendEncoded(const ArchivedRow& row, std::int64_t count, bool endsLine);
    void appendPiece(const EncodedCut& cut, std::int64_t count);
    void colourPiece(std::span<const StyleChange> styles,
                     std::size_t& run,
                     std::int64_t from,
                     std::int64_t count);
    void setEncodedColors(std::int64_t column, Color foreground, Color background);
    ArchivedRow encodedRow(std::int64_t width, LineInfo info) const;
    void emitEncoded(LineInfo info);
    void moveEncodedToCells();
    void clearEncoded();
    void releaseHeld();

    // The archived rows whose texts the pieces of encodedChunk point into; the last one may
    // still be being appended.
    std::vector<ArchivedRow> held_;
    // Restored cells, reused from row to row: an archived row joining cells, and the encoded
    // row being built turning into cells (two buffers, since the first can feed the second).
    std::vector<Cell> scratch_;
    std::vector<Cell> decoded_;
};

// Feeds every row of `history` to `builder` in order, consuming them, as feeding each through
// appendWhole when it fits whole and appendArchived otherwise would; the row at `topRow`, if any,
// is the anchor. With `threads` above 1, runs of whole lines are rewrapped side by side on that
// many threads (the calling one included), each range by a builder of its own, on a worker
// allocating from a block pool arena, and joined in order: the rows that come out are the same
// as with one thread.
void feedHistory(Reflow& builder,
                 ArchivedRows& history,
                 std::optional<std::int64_t> topRow,
                 std::size_t threads);

// How many threads rewrapping a history of `rows` rows is worth on this machine: a thread pays
// for itself only over many thousand rows.
std::size_t historyThreads(std::size_t rows);

}  // namespace plumvane
