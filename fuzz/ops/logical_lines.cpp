// The primary screen's content as logical lines, the quantity that resizing must preserve.
#include <span>

#include "fuzz/ops/fuzz_ops.h"

namespace plumvane {

namespace {

// Joins rows into lines: add() appends to current_ until a row that isn't wrapped ends the line,
// so a line can run across separate calls and sources.
class LineCollector {
public:
    void add(std::span<const Cell> cells, bool wrapped) {
        for (const Cell& cell : cells) {
            current_ += cell.text.view();
            if (cell.foreground != Color::defaultForeground() ||
                cell.background != Color::defaultBackground())
                appendColours(cell);
            // Blanks are appended but move kept_ only once a later non-blank cell follows, even
            // one in the next wrapped row.
            if (!(cell == Cell::blank())) kept_ = current_.size();
        }
        if (!wrapped) endLine();
    }

    std::vector<std::string> finish() && {
        // A last row marked wrapped has no successor to end its line, so it is ended here.
        if (!current_.empty()) endLine();
        while (!lines_.empty() && lines_.back().empty()) lines_.pop_back();
        return std::move(lines_);
    }

private:
    // A zero byte never occurs in cell text, so it marks the colours that follow unambiguously.
    void appendColours(const Cell& cell) {
        current_ += '\0';
        // Always eight bytes, low byte first, so zero bytes inside the colours can't be misread.
        for (const std::uint32_t bits : {cell.foreground.bits(), cell.background.bits()})
            for (int shift = 0; shift < 32; shift += 8)
                current_ += static_cast<char>((bits >> shift) & 0xFF);
    }
    void endLine() {
        current_.resize(kept_);
        lines_.push_back(std::move(current_));
        // A moved-from string has unspecified content, so it must be emptied before reuse.
        current_.clear();
        kept_ = 0;
    }

    std::vector<std::string> lines_;
    std::string current_;
    std::size_t kept_ = 0;
};

}  // namespace

std::vector<std::string> primaryLogicalLines(const TerminalScreen& screen) {
    LineCollector lines;
    std::vector<Cell> restored;
    for (const ArchivedRow& row : screen.scrollback) {
        row.restoreInto(restored);
        lines.add(restored, row.info().wrapped);
    }
    const auto& cells = screen.normalScreen ? screen.normalScreen->cells : screen.cells;
    const auto& infos = screen.normalScreen ? screen.normalScreen->lines : screen.lines;
    for (std::size_t r = 0; r < cells.size() && r < infos.size(); ++r)
        lines.add(cells[r], infos[r].wrapped);
    // The tail's last element lies directly below the grid, so reverse order lets a wrapped bottom
    // row continue into it.
    for (auto row = screen.resizeTail.rbegin(); row != screen.resizeTail.rend(); ++row) {
        row->restoreInto(restored);
        lines.add(restored, row->info().wrapped);
    }
    return std::move(lines).finish();
}

}  // namespace plumvane
