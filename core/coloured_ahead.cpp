// Archiving ahead for coloured output: text with a colour change every few characters, as
// compilers, test runners and `ls --color` print it, scrolls off as fast as plain text and costs
// far more per cell when every row is written as cells, read back to be archived, and blanked.
// While the cursor sits on the scroll region's bottom row, the rows that a run of SGR sequences,
// ASCII text and line ends prints are kept in a ring as what the cells constructor would encode
// them to, text and colour runs, built as the run writes them; a row that scrolls off is
// archived from that form (or dropped, inside a region), and only the rows left at the end are
// written into the region as cells. The rows the region held before the run leave it, one per
// scroll, as they would.
#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "core/effective_colours.h"
#include "core/plain_run.h"
#include "core/sgr_reading.h"
#include "core/terminal_screen.h"
#include "core/text_scan.h"

namespace plumvane {

namespace {

using sgr_reading::Rendition;

// A cell's two colours as one word, in the order a cell and a colour run keep them.
constexpr auto pairOf = sgr_reading::colourPair;

constexpr std::uint64_t defaultPair =
    pairOf(Color::defaultForeground(), Color::defaultBackground());

std::uint64_t textPairOf(const Rendition& r) {
    const auto [foreground, background] =
        effectiveColours(r.foreground(), r.background(), r.bold(), r.inverse());
    return pairOf(foreground, background);
}

StyleChange runOf(std::int64_t column, std::uint64_t pair) {
    StyleChange run;
    run.column = column;
    std::memcpy(reinterpret_cast<unsigned char*>(&run) + offsetof(StyleChange, foreground), &pair,
                sizeof pair);
    return run;
}

Cell cellOf(std::uint8_t byte, std::uint64_t pair) {
    Cell cell;
    storeASCIICell(cell, byte, pair << 32, static_cast<std::uint32_t>(pair >> 32));
    return cell;
}

// The rows a coloured run prints, as the region would hold them: a ring of `rows` rows, the
// newest being the cursor's; the rows that leave it go to `scrollback`, or are dropped when there
// is none. A row holds text written from column 0 up to `written` (the walk stops at anything
// that would write before it), and past that the blank it was brought in with: the default blank,
// or the erase cell of the colours set when it scrolled in, which fills the whole row.
class ColouredRows {
public:
    // What the ring knows of one row besides its text and runs.
    struct RowState {
        std::size_t size = 0;  // bytes of text, one per cell up to `written`
        std::int64_t written = 0;
        std::uint64_t current = defaultPair;  // the colours of the cell before `written`
        std::uint64_t blank = defaultPair;
        std::size_t runs = 0;
        LineInfo line;
    };

    // Scratch space kept per thread, grown to the largest region asked of it: a run of coloured
    // text starts after every line feed that ends a slower stretch, and many are short. What a
    // region far larger than any window needs is given back after its run, so that one huge
    // screen does not leave its share of memory behind.
    struct Storage {
        static constexpr std::size_t keptBytes = std::size_t{16} << 20;

        std::vector<std::uint8_t> text;
        std::vector<StyleChange> runs;
        std::vector<RowState> states;

        void releaseWhenLarge() {
            const std::size_t bytes = text.capacity() + runs.capacity() * sizeof(StyleChange) +
                                      states.capacity() * sizeof(RowState);
            if (bytes > keptBytes) *this = Storage{};
        }
    };

    ColouredRows(std::int64_t columns,
                 std::int64_t rows,
                 ArchivedRows* scrollback,
                 const LineInfo& cursorLine,
                 Storage& storage)
        : columns_(static_cast<std::size_t>(columns)),
          rows_(static_cast<std::size_t>(rows)),
          scrollback_(scrollback) {
        if (storage.text.size() < rows_ * textCapacity())
            storage.text.resize(rows_ * textCapacity());
        if (storage.runs.size() < rows_ * runCapacity()) storage.runs.resize(rows_ * runCapacity());
        if (storage.states.size() < rows_) storage.states.resize(rows_);
        text_ = storage.text.data();
        runs_ = storage.runs.data();
        states_ = storage.states.data();
        // The cursor's row is empty (its extent is 0): default blanks, with its own record.
        states_[0] = RowState{};
        states_[0].line = cursorLine;
    }

    // The newest row, held by the walk while it writes the row: what it keeps stays in
    // registers, where the row's record in the ring would be read back after every byte of
    // text stored.
    struct Writer {
        RowState state;
        std::uint8_t* text;
        StyleChange* runs;

        // `n` printable bytes at `p` in the colours `pair`, from `column` on (at or past
        // `written`); sixteen bytes may be read at `p` when `readable` says so.
        void append(std::int64_t column,
                    const std::uint8_t* p,
                    std::size_t n,
                    bool readable,
                    std::uint64_t pair) {
            // Cells skipped over (a line feed keeps the column) are the row's blank.
            if (column > state.written) {
                const auto gap = static_cast<std::size_t>(column - state.written);
                std::memset(text + state.size, ' ', gap);
                state.size += gap;
                addRun(state, runs, state.written, state.blank);
            }
            addRun(state, runs, column, pair);
            // A copy of a length only known here would be a library call: runs between colour
            // changes are short, and sixteen bytes are copied for them whatever their length.
            if (readable && n <= 16)
                std::memcpy(text + state.size, p, 16);
            else
                std::memcpy(text + state.size, p, n);
            state.size += n;
            state.written = column + static_cast<std::int64_t>(n);
            state.line.uniform = false;
            state.line.textSlot = 0;  // its kept plain text no longer matches
            // A coloured row's extent is its width already.
            state.line.extent = std::max(state.line.extent, state.written);
        }
    };

    Writer newest() { return {states_[newest_], rowText(newest_), rowRuns(newest_)}; }
    std::size_t held() const { return held_; }

    // The scroll: the row `writer` holds is finished and one of `blank` comes in after it, which
    // `writer` then holds. Once the ring is full, the oldest row leaves and its slot is the new
    // one.
    void lineEnd(Writer& writer, bool wrapped, std::uint64_t blank) {
        writer.state.line.wrapped = wrapped;
        states_[newest_] = writer.state;
        newest_ = next(newest_);
        if (held_ < rows_) {
            ++held_;
        } else if (scrollback_) {
            archive(newest_);
        }
        RowState& state = states_[newest_];
        state = RowState{};
        state.blank = blank;
        state.line = {blank == defaultPair ? 0 : static_cast<std::int64_t>(columns_), false, true};
        writer = newest();
    }

    // The row `writer` holds goes back into the ring.
    void store(const Writer& writer) { states_[newest_] = writer.state; }

    // Writes the rows held into `cells` and `lines` from row `first` on, oldest first.
    void writeInto(std::vector<Row>& cells, std::vector<LineInfo>& lines, std::size_t first) {
        std::size_t slot = (newest_ + rows_ + 1 - held_) % rows_;
        for (std::size_t r = first; r < first + held_; ++r, slot = next(slot))
            writeRow(slot, cells[r], lines[r]);
    }

private:
    std::size_t next(std::size_t slot) const { return slot + 1 == rows_ ? 0 : slot + 1; }
    // The last write of a row may run sixteen bytes on; every cell may start a run, and the
    // blank after the text one more.
    std::size_t textCapacity() const { return columns_ + 16; }
    std::size_t runCapacity() const { return columns_ + 2; }
    std::uint8_t* rowText(std::size_t slot) const { return text_ + slot * textCapacity(); }
    StyleChange* rowRuns(std::size_t slot) const { return runs_ + slot * runCapacity(); }

    // A run starts wherever the colours change from the cell before. Coloured output changes
    // them at no pattern a branch could predict: the run is always written, and kept only then.
    static void addRun(RowState& state,
                       StyleChange* runs,
                       std::int64_t column,
                       std::uint64_t pair) {
        runs[state.runs] = runOf(column, pair);
        state.runs += pair != state.current;
        state.current = pair;
    }

    // The cells constructor's encoding of the row's cells up to its extent: the text without
    // trailing spaces, and the runs, with the blank after the text in a coloured row, or a
    // default run closing a row whose extent ends in colour.
    void archive(std::size_t slot) {
        RowState& state = states_[slot];
        StyleChange* const runs = rowRuns(slot);
        const auto width = static_cast<std::int64_t>(columns_);
        if (state.written < width) {
            if (state.blank != defaultPair)
                addRun(state, runs, state.written, state.blank);
            else if (state.current != defaultPair)
                runs[state.runs++] = runOf(state.written, defaultPair);
        }
        const std::uint8_t* const text = rowText(slot);
        std::size_t size = state.size;
        while (size > 0 && text[size - 1] == ' ') --size;
        scrollback_->push_back(
            ArchivedRow::fromEncoded({text, size}, {runs, state.runs}, width, state.line, false));
    }

    // Every cell of the row is rewritten up to the target's old extent, or wholly for a
    // coloured row, so the row holds nothing else. The text is written a run at a time, in the
    // run's colours.
    void writeRow(std::size_t slot, Row& row, LineInfo& line) const {
        const RowState& state = states_[slot];
        const std::uint8_t* const text = rowText(slot);
        const StyleChange* const runs = rowRuns(slot);
        const auto written = static_cast<std::size_t>(state.written);
        std::uint64_t pair = defaultPair;
        for (std::size_t r = 0, from = 0; from < written; ++r) {
            const std::size_t to =
                r < state.runs ? static_cast<std::size_t>(runs[r].column) : written;
            const std::uint64_t middle = pair << 32;
            const auto tail = static_cast<std::uint32_t>(pair >> 32);
            for (std::size_t c = from; c < to; ++c) storeASCIICell(row[c], text[c], middle, tail);
            if (r < state.runs) pair = pairOf(runs[r].foreground, runs[r].background);
            from = to;
        }
        const bool coloured = state.blank != defaultPair;
        const auto dirty = coloured ? columns_
                                    : static_cast<std::size_t>(std::clamp<std::int64_t>(
                                          line.extent, 0, static_cast<std::int64_t>(columns_)));
        const Cell blank = coloured ? cellOf(' ', state.blank) : Cell::blank();
        for (std::size_t c = written; c < dirty; ++c) row[c] = blank;
        line = state.line;
    }

    std::size_t columns_;
    std::size_t rows_;
    std::uint8_t* text_ = nullptr;
    StyleChange* runs_ = nullptr;
    RowState* states_ = nullptr;
    std::size_t newest_ = 0;  // the slot of the cursor's row
    std::size_t held_ = 1;    // rows in the ring, the cursor's included
    ArchivedRows* scrollback_;
};

}  // namespace

// Entered under the conditions of canArchiveAhead, on an SGR sequence. The walk takes what put,
// lineFeed and the SGR reading would do one by one, and stops at anything else: another
// sequence or control, a byte outside ASCII, text that would land on a cell its row already has,
// or a sequence the chunk cuts short.
std::size_t TerminalScreen::archiveColouredAhead(std::span<const std::uint8_t> bytes,
                                                 bool& changed) {
    const std::int64_t rows = scrollBottom - scrollTop + 1;
    const bool reachesBottom = scrollBottom == rowCount() - 1;
    const bool archive = scrollTop == 0 && reachesBottom && !normalScreen;
    thread_local ColouredRows::Storage storage;
    writeStaleRow(row);  // its record starts the ring
    ColouredRows printed(columns, rows, archive ? &scrollback : nullptr,
                         lines[static_cast<std::size_t>(row)], storage);
    Rendition rendition = sgr_reading::renditionOf(*this);
    RunCursor cursor{column, wrapPending};
    ColouredRows::Writer writer = printed.newest();
    std::int64_t scrolls = 0;
    bool visible = false;
    // What a scroll does besides moving rows, as scrollRegion does it: once for the whole run,
    // and the region's rows from before the run leave it one per scroll, oldest first.
    const auto scroll = [&](bool wrapped) {
        if (scrolls == 0) {
            if (reachesBottom) discardResizeTail();
            if (!archive) breakWrapAbove(scrollTop);
        }
        if (archive && scrolls + 1 < rows) archiveRow(scrollTop + scrolls);
        ++scrolls;
        // The row that comes in holds the erase cell: a space in the text's colours.
        printed.lineEnd(writer, wrapped, textPairOf(rendition));
    };

    const std::uint8_t* const begin = bytes.data();
    const std::uint8_t* const stop = begin + bytes.size();
    const std::uint8_t* p = begin;
    while (p < stop) {
        const std::uint8_t byte = *p;
        if (byte == 0x1B) {
            const std::size_t n = sgr_reading::readWholeRendition(
                std::span(p, static_cast<std::size_t>(stop - p)), rendition);
            if (n == 0) break;
            p += n;
            continue;
        }
        if (isPrintableASCII(byte)) {
            if (!cursor.wrapPending && cursor.column < writer.state.written) break;
            if (cursor.wrapPending) {
                cursor = {0, false};
                scroll(true);
            }
            const auto room = static_cast<std::size_t>(columns - cursor.column);
            const bool readable = stop - p >= 16;
            std::size_t n = 0;
            if (readable && (n = printablePrefix16(p)) < 16)
                n = std::min(n, room);
            else
                n = printableRunLength(
                    std::span(p, std::min(room, static_cast<std::size_t>(stop - p))));
            writer.append(cursor.column, p, n, readable, textPairOf(rendition));
            p += n;
            cursor.column += static_cast<std::int64_t>(n);
            if (cursor.column == columns) cursor = {columns - 1, true};
            visible = true;
            continue;
        }
        if (byte == '\r') {
            cursor = {0, false};
        } else if (byte == '\n' || byte == '\v' || byte == '\f') {
            cursor.wrapPending = false;
            scroll(false);
        } else {
            break;
        }
        ++p;
        visible = true;
    }
    if (p == begin) {
        storage.releaseWhenLarge();
        return 0;
    }
    // The rows are written below from their old extents. Without a scroll the ring holds the
    // cursor's row alone, written out above: a colour change and a short text on an empty bottom
    // row, as full-screen programs send, leave the other stale rows stale.
    if (scrolls > 0) writeStaleRows();
    printed.store(writer);

    // The region's rows from before the run that are still in it move up, above the rows the
    // run printed; the storage of those that left comes round below them.
    const auto top = static_cast<std::ptrdiff_t>(scrollTop);
    const auto end = static_cast<std::ptrdiff_t>(scrollBottom + 1);
    const auto left = static_cast<std::ptrdiff_t>(std::min(scrolls, rows - 1));
    if (left > 0 && left < rows - 1) {
        std::rotate(cells.begin() + top, cells.begin() + top + left, cells.begin() + end);
        std::rotate(lines.begin() + top, lines.begin() + top + left, lines.begin() + end);
    }
    printed.writeInto(cells, lines, static_cast<std::size_t>(end) - printed.held());
    storage.releaseWhenLarge();
    column = cursor.column;
    wrapPending = cursor.wrapPending;
    sgr_reading::writeBack(*this, rendition);
    changed |= visible;
    return static_cast<std::size_t>(p - begin);
}

}  // namespace plumvane
