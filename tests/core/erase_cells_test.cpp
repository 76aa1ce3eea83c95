// What erasing leaves in the cells themselves: clears store the erase cell four cells at a time
// with a last store that overlaps the ones before it, so every cell is checked after clears that
// alternate between erase cells, on screens of widths that four does and does not divide,
// partial and whole, with erase cells that differ only in one colour.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/invariants.h"
#include "tests/support/screen_helpers.h"
#include "tools/dumplib/screen_dump.h"

namespace plumvane {
namespace {

const Cell blank = Cell::blank();

Cell onBackground(Color background) {
    return Cell{CellText::space(), Color::defaultForeground(), background};
}

struct EraseCase {
    std::string_view name;
    std::string_view input;  // escaped, fed to a screen holding 'x' in every cell
    // The expected cell of (row, column): rows are numbered from 0.
    Cell (*expected)(std::int64_t row, std::int64_t column, std::int64_t columns);
};

const Cell x{CellText('x'), Color::defaultForeground(), Color::defaultBackground()};
const Cell red = onBackground(Color::indexed(1));
const Cell blue = onBackground(Color::indexed(4));
const Cell green = onBackground(Color::indexed(2));

const EraseCase eraseCases[] = {
    {"coloured_clear", "\\e[41m\\e[2J",
     [](std::int64_t, std::int64_t, std::int64_t) { return red; }},
    {"coloured_then_default_clear", "\\e[41m\\e[2J\\e[0m\\e[2J",
     [](std::int64_t, std::int64_t, std::int64_t) { return blank; }},
    {"alternating_colours_below_the_cursor",
     "\\e[41m\\e[2J\\e[44m\\e[2;1H\\e[J\\e[41m\\e[3;1H\\e[J\\e[42m\\e[4;1H\\e[J",
     [](std::int64_t row, std::int64_t, std::int64_t) {
         return row == 0 ? red : row == 1 ? blue : row == 2 ? red : green;
     }},
    {"erase_from_a_middle_column", "\\e[44m\\e[2;7H\\e[J",
     [](std::int64_t row, std::int64_t column, std::int64_t) {
         return row == 0 || (row == 1 && column < 6) ? x : blue;
     }},
    {"erase_up_to_a_column", "\\e[41m\\e[3;5H\\e[1J",
     [](std::int64_t row, std::int64_t column, std::int64_t) {
         return row < 2 || (row == 2 && column <= 4) ? red : x;
     }},
    {"line_erases_of_each_kind", "\\e[41m\\e[1;4H\\e[K\\e[44m\\e[2;4H\\e[1K\\e[0m\\e[3;4H\\e[2K",
     [](std::int64_t row, std::int64_t column, std::int64_t) {
         if (row == 0) return column < 3 ? x : red;
         if (row == 1) return column <= 3 ? blue : x;
         return row == 2 ? blank : x;
     }},
    {"counts_past_the_width", "\\e[42m\\e[1;3H\\e[65535X\\e[2;3H\\e[65535@\\e[3;3H\\e[65535P",
     [](std::int64_t row, std::int64_t column, std::int64_t) {
         return row < 3 && column >= 2 ? green : x;
     }},
    {"wrap_pending_at_the_last_column", "\\e[1;999Hy\\e[41m\\e[K\\e[2;999Hz\\e[44m\\e[3P",
     [](std::int64_t row, std::int64_t column, std::int64_t columns) {
         if (row == 0) return column == columns - 1 ? red : x;
         if (row == 1) return column == columns - 1 ? blue : x;
         return x;
     }},
    {"rows_inserted_and_deleted", "\\e[41m\\e[2;1H\\e[2L\\e[0m\\e[4;1H\\e[M",
     [](std::int64_t row, std::int64_t, std::int64_t) {
         return row == 1 || row == 2 ? red : row == 4 ? blank : x;
     }},
    // Only the foreground differs, and inverse swaps the colours into the erase cell.
    {"erase_cells_differing_in_one_colour",
     "\\e[31m\\e[2J\\e[32m\\e[2;1H\\e[J\\e[0;7m\\e[3;1H\\e[J",
     [](std::int64_t row, std::int64_t, std::int64_t) {
         const Color foreground = row == 0 ? Color::indexed(1) : Color::indexed(2);
         if (row >= 2)
             return Cell{CellText::space(), Color::defaultBackground(), Color::defaultForeground()};
         return Cell{CellText::space(), foreground, Color::defaultBackground()};
     }},
};

TEST(EraseCells, EveryCellHoldsWhatTheEraseLeft) {
    // Narrow and wide, with each remainder of four cells.
    for (const std::int64_t columns : {9, 80, 256, 257, 600, 602, 603}) {
        for (const EraseCase& c : eraseCases) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << columns << " columns");
            TerminalScreen screen = screenOfSize(columns, 5);
            // Exactly a screenful: the last 'x' leaves the wrap pending, nothing scrolls.
            screen.feed(std::string(static_cast<std::size_t>(columns * 5), 'x'));
            feedEscaped(screen, c.input);
            ASSERT_EQ(checkInvariants(screen), std::nullopt) << dumpJson(screen);
            for (std::int64_t r = 0; r < 5; ++r) {
                const Row& row = screen.cells[static_cast<std::size_t>(r)];
                for (std::int64_t col = 0; col < columns; ++col)
                    ASSERT_EQ(row[static_cast<std::size_t>(col)], c.expected(r, col, columns))
                        << "row " << r << " column " << col;
            }
        }
    }
}

}  // namespace
}  // namespace plumvane
