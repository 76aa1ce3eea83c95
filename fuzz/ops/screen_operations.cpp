// The core fuzz target's interpreter: the first two bytes give the screen size, then each byte
// picks an operation whose arguments follow it. The invariant checker runs after every
// operation, and each operation checks its own promises (a feed that reports no change changed
// nothing visible, a resize keeps the content, queries stay inside the screen).
#include <algorithm>
#include <limits>
#include <sstream>

#include "fuzz/ops/fuzz_input.h"
#include "fuzz/ops/fuzz_ops.h"
#include "tests/support/invariants.h"

namespace plumvane {

namespace {

// Wider than any other size the fuzzer picks, to reach rows longer than the usual byte range.
constexpr std::int64_t widestColumns = 500;
// Bytes one input may feed in all, and in one repeated feed, so that storms stay fast to fuzz.
constexpr std::size_t feedBudget = std::size_t{1} << 17;
constexpr std::size_t repeatLimit = std::size_t{1} << 15;
// Past this many archived rows the history is erased (as ESC [ 3 J does): every check walks the
// whole history, and longer ones only make each run slower, not different.
constexpr std::size_t historyLimit = 256;

std::int64_t columnsFrom(std::uint8_t b) { return b == 0xFF ? widestColumns : 1 + b % 200; }
std::int64_t rowsFrom(std::uint8_t b) { return 1 + b % 60; }

// A coordinate near `base` (by a signed byte), far from it, or at the ends of the integer range.
std::int64_t coordinate(FuzzInput& in, std::int64_t base) {
    const std::uint8_t how = in.byte();
    const auto offset = static_cast<std::int8_t>(in.byte());
    switch (how % 8) {
        case 6:
            return offset < 0 ? std::numeric_limits<std::int64_t>::min()
                              : std::numeric_limits<std::int64_t>::max();
        case 7: return base + std::int64_t{offset} * 1000;
        default: return base + offset;
    }
}

// The parts of a screen a feed must report when it changes them.
struct Visible {
    std::vector<Row> cells;
    std::int64_t row, column;
    bool cursorVisible;
    std::int64_t history;
    bool alternate;

    explicit Visible(const TerminalScreen& s)
        : cells(s.cells),
          row(s.row),
          column(s.column),
          cursorVisible(s.cursorVisible),
          history(s.historyCount()),
          alternate(s.normalScreen.has_value()) {}
    bool operator==(const Visible&) const = default;
};

bool isMouseReport(const std::string& report) {
    if (report.size() == 6 && report.compare(0, 3, "\x1b[M") == 0)
        return std::all_of(report.begin() + 3, report.end(),
                           [](char c) { return static_cast<unsigned char>(c) >= 32; });
    if (report.size() < 9 || report.compare(0, 3, "\x1b[<") != 0) return false;
    if (report.back() != 'M' && report.back() != 'm') return false;
    int separators = 0;
    for (std::size_t i = 3; i + 1 < report.size(); ++i) {
        if (report[i] == ';') {
            ++separators;
            continue;
        }
        if (report[i] < '0' || report[i] > '9') return false;
    }
    return separators == 2;
}

class ScreenRun {
public:
    explicit ScreenRun(FuzzInput& in)
        : in_(in), screen_(columnsFrom(in.byte()), rowsFrom(in.byte())) {}

    FuzzFailure run() {
        check("the fresh screen");
        while (!in_.done() && !failure_) step();
        return failure_;
    }

private:
    void step() {
        switch (in_.byte() % 16) {
            case 6: feedRepeated(); break;
            case 7: feedBytewise(); break;
            case 8:
            case 9: resize(); break;
            case 10: visibleRows(); break;
            case 11: text(); break;
            case 12: wordRange(); break;
            case 13: rowWidth(); break;
            case 14: mouseReport(); break;
            default: feedPiece(); break;
        }
    }

    // A length byte, then that many bytes; length 0 feeds the rest of the input.
    void feedPiece() {
        const std::uint8_t length = in_.byte();
        feed(asText(length == 0 ? in_.rest() : in_.take(length)), "feed");
    }

    // A count and a short piece, fed as one chunk of the piece repeated: storms of one sequence.
    void feedRepeated() {
        const std::size_t count = 1 + in_.byte();
        const std::string_view piece = asText(in_.take(1 + in_.byte() % 32));
        std::string bytes;
        for (std::size_t i = 0; i < count * 16 && bytes.size() + piece.size() <= repeatLimit; ++i)
            bytes += piece;
        feed(bytes, "repeated feed");
    }

    void feedBytewise() {
        const std::string_view bytes = asText(in_.take(1 + in_.byte()));
        for (std::size_t i = 0; i < bytes.size() && !failure_; ++i)
            feed(bytes.substr(i, 1), "bytewise feed");
    }

    void feed(std::string_view bytes, const char* what) {
        if (bytes.size() > feedBudget - std::min(fed_, feedBudget)) return;
        fed_ += bytes.size();
        const Visible before(screen_);
        const bool changed = screen_.feed(bytes);
        if (!changed && !(Visible(screen_) == before))
            fail(what, " of ", bytes.size(), " bytes changed the display but reported no change");
        check(what);
        if (screen_.scrollback.size() > historyLimit) {
            screen_.feed("\x1b[3J");
            check("erasing a long history");
        }
    }

    void resize() {
        const std::int64_t columns = columnsFrom(in_.byte());
        const std::int64_t rows = rowsFrom(in_.byte());
        const std::uint8_t how = in_.byte();
        const std::int64_t history = screen_.historyCount();
        const std::int64_t total = history + screen_.rowCount();
        std::optional<std::int64_t> top;
        if (how % 4 != 0)
            top = std::int64_t{static_cast<std::int8_t>(in_.byte())} * (1 + total / 64) +
                  (how % 4 == 2 ? history : 0);
        const bool sameSize = columns == screen_.columns && rows == screen_.rowCount();
        const std::optional<TerminalScreen> unchanged =
            sameSize ? std::optional<TerminalScreen>(screen_) : std::nullopt;
        const std::vector<std::string> content = primaryLogicalLines(screen_);
        const std::int64_t epoch = screen_.screenEpoch;

        const std::optional<std::int64_t> result = screen_.resize(columns, rows, top);
        check("resize");
        if (failure_) return;
        if (unchanged && !(screen_ == *unchanged))
            fail("resize to the same size changed the screen");
        if (!sameSize && screen_.screenEpoch != epoch + 1)
            fail("resize moved screenEpoch from ", epoch, " to ", screen_.screenEpoch);
        if (screen_.normalScreen && result) fail("resize on the alternate screen gave a top row");
        if (result && (*result < 0 || *result >= screen_.historyCount() + rows))
            fail("resize gave top row ", *result, " of ", screen_.historyCount() + rows);
        if (!top && result && !screen_.normalScreen) fail("resize at the bottom gave a top row");
        const std::vector<std::string> after = primaryLogicalLines(screen_);
        if (after != content) failContent(content, after);
    }

    void visibleRows() {
        const std::int64_t offset = coordinate(in_, 0);
        const std::vector<Row> rows = screen_.visibleRows(offset);
        screen_.visibleRowsInto(offset, reusedRows_);
        if (static_cast<std::int64_t>(rows.size()) != screen_.rowCount())
            return fail("visibleRows(", offset, ") gave ", rows.size(), " rows");
        for (const Row& row : rows)
            if (static_cast<std::int64_t>(row.size()) != screen_.columns)
                return fail("visibleRows(", offset, ") gave a row of ", row.size(), " cells");
        if (rows != reusedRows_) fail("visibleRowsInto(", offset, ") differs from visibleRows");
        if (offset <= 0 && rows != screen_.cells) fail("visibleRows(", offset, ") is not the grid");
    }

    void text() {
        const std::int64_t history = screen_.historyCount();
        const Position from{coordinate(in_, history), coordinate(in_, 0)};
        const Position to{coordinate(in_, history), coordinate(in_, 0)};
        const std::string text = screen_.text(from, to);
        if (!isWellFormedUtf8(text)) fail("text(", from.row, ",", from.column, ") is not UTF-8");
        const std::int64_t last = history + screen_.rowCount() - 1;
        const std::int64_t first = std::max<std::int64_t>(from.row, 0);
        const std::int64_t final = std::min(to.row, last);
        const std::int64_t span = final >= first ? final - first : 0;
        const auto breaks = std::count(text.begin(), text.end(), '\n');
        if (breaks > span) fail("text over ", span + 1, " rows holds ", breaks, " line breaks");
        if (from.row >= 0 && from.row <= last) compareRowText(from.row);
    }

    // The text of a whole row, read from the stored form (encoded for archived rows), against
    // the same row's cells: blanks count only when something follows them.
    void compareRowText(std::int64_t row) {
        const std::int64_t history = screen_.historyCount();
        std::vector<Cell> cells;
        if (row < history)
            cells = screen_.scrollback[static_cast<std::size_t>(row)].restoredCells();
        else
            cells = screen_.cells[static_cast<std::size_t>(row - history)];
        std::string expected;
        std::size_t blanks = 0;
        for (const Cell& cell : cells) {
            if (cell.text.isSpace()) {
                ++blanks;
                continue;
            }
            expected.append(blanks, ' ');
            blanks = 0;
            expected += cell.text.view();
        }
        const std::string text = screen_.text({row, 0}, {row, screen_.columns - 1});
        if (text != expected) fail("text of row ", row, " differs from its cells");
    }

    void wordRange() {
        const std::int64_t row = coordinate(in_, screen_.historyCount());
        const std::int64_t column = coordinate(in_, 0);
        const auto [start, end] = screen_.wordRange(row, column);
        if (screen_.rowWidth(row) == 0) {
            if (start != Position{row, column} || end != start)
                fail("wordRange outside the screen is not the position itself");
            return;
        }
        const std::int64_t clicked = std::clamp<std::int64_t>(column, 0, screen_.columns - 1);
        if (start.row != row || end.row != row || start.column < 0 || start.column > clicked ||
            end.column < clicked || end.column >= screen_.columns)
            fail("wordRange(", row, ", ", column, ") gave columns ", start.column, "...",
                 end.column);
    }

    void rowWidth() {
        const std::int64_t row = coordinate(in_, screen_.historyCount());
        const bool inside = row >= 0 && row < screen_.historyCount() + screen_.rowCount();
        const std::int64_t width = screen_.rowWidth(row);
        if (width != (inside ? screen_.columns : 0)) fail("rowWidth(", row, ") is ", width);
    }

    void mouseReport() {
        using Kind = TerminalScreen::MouseEvent::Kind;
        // The codes and modifier bits the view produces: buttons 0-2, wheel 64-67; shift, alt
        // and control are 4, 8 and 16.
        static constexpr std::int64_t codes[] = {0, 1, 2, 64, 65, 66, 67};
        TerminalScreen::MouseEvent event;
        event.kind = static_cast<Kind>(in_.byte() % 4);
        const std::uint8_t code = in_.byte();
        if (code < 224) event.code = codes[code % 7];
        const std::int64_t row = coordinate(in_, 0);
        const std::int64_t column = coordinate(in_, 0);
        const int modifiers = in_.byte() & 28;
        const std::optional<std::string> report =
            screen_.mouseReport(event, row, column, modifiers);
        if (report && !screen_.mouseTracking) fail("a mouse report without mouse tracking");
        if (report && !isMouseReport(*report)) fail("malformed mouse report");
    }

    void check(const char* what) {
        if (failure_) return;
        if (auto broken = checkInvariants(screen_, epoch_)) fail("after ", what, ": ", *broken);
        epoch_ = screen_.screenEpoch;
    }

    void failContent(const std::vector<std::string>& before,
                     const std::vector<std::string>& after) {
        std::size_t i = 0;
        while (i < before.size() && i < after.size() && before[i] == after[i]) ++i;
        fail("resize changed the content: ", before.size(), " logical lines became ", after.size(),
             ", first difference at line ", i);
    }

    template <typename... Parts>
    void fail(const Parts&... parts) {
        if (failure_) return;
        std::ostringstream message;
        (message << ... << parts);
        failure_ = message.str();
    }

    FuzzInput& in_;
    TerminalScreen screen_;
    std::int64_t epoch_ = 0;
    std::size_t fed_ = 0;
    std::vector<Row> reusedRows_;
    FuzzFailure failure_;
};

}  // namespace

FuzzFailure runScreenOperations(std::span<const std::uint8_t> input) {
    FuzzInput in(input);
    return ScreenRun(in).run();
}

}  // namespace plumvane
