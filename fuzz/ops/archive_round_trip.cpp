// The archive target's interpreter: a row of cells built from the input (ASCII, blanks, empty
// texts, control characters, and texts of up to four code points such as several U+FFFD, with
// every kind of colour) is archived and restored, also at other widths and through the ASCII
// constructor, and must come back cell for cell.
#include <algorithm>

#include "core/archived_text.h"
#include "fuzz/ops/fuzz_input.h"
#include "fuzz/ops/fuzz_ops.h"
#include "tests/support/invariants.h"

namespace plumvane {

namespace {

constexpr std::int64_t widestRow = 400;

void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::uint32_t codePoint(FuzzInput& in) {
    // Replacement character, combining acute, ZWJ, zero-width space, BOM, right-to-left override,
    // e-acute, euro, a CJK ideograph and an emoji: the characters that cells hold besides ASCII.
    static constexpr std::uint32_t interesting[] = {0xFFFD, 0x301, 0x200D, 0x200B, 0xFEFF,
                                                    0x202E, 0xE9,  0x20AC, 0x4E00, 0x1F600};
    const std::uint8_t pick = in.byte();
    if (pick < 200) return interesting[pick % 10];
    // Any scalar value but NUL and the surrogates.
    std::uint32_t cp = (std::uint32_t{in.byte()} << 16 | in.word()) % 0x110000;
    if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    return cp;
}

Color colour(FuzzInput& in) {
    switch (in.byte() % 4) {
        case 0: return Color::indexed(in.byte());
        case 1: return Color::rgb(std::uint32_t{in.byte()} << 16 | in.word());
        case 2: return Color::defaultForeground();
        default: return Color::defaultBackground();
    }
}

Cell cell(FuzzInput& in) {
    Cell c;
    const std::uint8_t kind = in.byte();
    switch (kind % 8) {
        case 4: {
            std::string text;
            const int count = 1 + in.byte() % 4;
            for (int i = 0; i < count; ++i) {
                std::string next;
                appendUtf8(next, codePoint(in));
                if (text.size() + next.size() > CellText::capacity) break;
                text += next;
            }
            c.text = CellText(text);
            break;
        }
        case 5: c.text = CellText(); break;
        case 6: c.text = CellText::space(); break;
        case 7:
            c.text = CellText(static_cast<char>(in.byte() % 2 ? 0x7F : 1 + in.byte() % 31));
            break;
        default: c.text = CellText(static_cast<char>(0x20 + in.byte() % 95)); break;
    }
    if (kind & 0x80) {
        c.foreground = colour(in);
        c.background = colour(in);
    }
    return c;
}

// The cells a row restores to at `width`: those given, cut or padded with default blanks.
std::vector<Cell> padded(std::vector<Cell> cells, std::int64_t width) {
    cells.resize(static_cast<std::size_t>(width), Cell::blank());
    return cells;
}

// A row narrowed by withWidth keeps its text, which may then hold more cells than the width
// (the screen narrows only rows whose content fits); every other row's text fits.
std::optional<std::string> recordProblem(const ArchivedRow& row, bool textFits) {
    std::int64_t stored = 0;
    for (ArchivedCellWalker walker(row.text()); !walker.done(); walker.next()) ++stored;
    if (textFits && stored > row.width()) return "the text holds more cells than the width";
    std::int64_t previous = -1;
    for (const StyleChange& style : row.styles()) {
        if (style.column <= previous || style.column >= row.width())
            return "style columns out of order or past the width";
        previous = style.column;
    }
    if (row.isPlainASCII()) {
        if (!row.styles().empty()) return "a plain ASCII row with styles";
        for (std::uint8_t b : row.text())
            if (b < 0x20 || b > 0x7E) return "a plain ASCII row with a byte outside 0x20...0x7E";
    }
    return std::nullopt;
}

FuzzFailure compare(const char* what,
                    const ArchivedRow& row,
                    const std::vector<Cell>& expected,
                    bool textFits = true) {
    if (auto problem = recordProblem(row, textFits)) return std::string(what) + ": " + *problem;
    if (row.restoredCells() != expected) return std::string(what) + ": restored cells differ";
    std::vector<Cell> reused(7, Cell{CellText('#'), Color::indexed(1), Color::rgb(2)});
    row.restoreInto(reused);
    if (reused != expected) return std::string(what) + ": restoreInto differs from restoredCells";
    return std::nullopt;
}

}  // namespace

FuzzFailure runArchiveRoundTrip(std::span<const std::uint8_t> input) {
    FuzzInput in(input);
    const std::int64_t width = 1 + in.word() % widestRow;
    const std::int64_t given = std::min<std::int64_t>(width, in.byte() % 2 ? width : in.byte());
    std::vector<Cell> cells;
    for (std::int64_t i = 0; i < given; ++i) cells.push_back(cell(in));
    const std::uint8_t infoByte = in.byte();
    const LineInfo info{std::min<std::int64_t>(width, infoByte >> 1), (infoByte & 1) != 0};

    const ArchivedRow row(cells, width, info);
    if (row.width() != width || !(row.info() == info)) return "width or line record changed";
    if (auto failure = compare("cells", row, padded(cells, width))) return failure;
    ArchivedRow copy(row);
    if (!(copy == row)) return "a copy differs";
    const ArchivedRow moved(std::move(copy));
    if (!(moved == row)) return "a moved row differs";

    const std::int64_t other = 1 + in.word() % widestRow;
    const ArchivedRow resized = row.withWidth(other);
    if (!(ArchivedRow(row).withWidth(other) == resized)) return "withWidth of a temporary differs";
    if (resized.width() != other || !(resized.info() == info) ||
        resized.isPlainASCII() != row.isPlainASCII() ||
        !std::ranges::equal(resized.text(), row.text()))
        return "withWidth changed more than the width";
    const std::int64_t kept = std::min(width, other);
    std::vector<Cell> cut = padded(cells, width);
    cut.resize(static_cast<std::size_t>(kept));
    if (auto failure = compare("withWidth", resized, padded(cut, other), false)) return failure;

    // The ASCII constructor gives the same record as the cells it stands for.
    std::string ascii;
    std::vector<Cell> asciiCells;
    for (const Cell& c : cells) {
        const char byte = c.text.singleByte();
        ascii += byte >= 0x20 && byte <= 0x7E ? byte : 'x';
        asciiCells.push_back(Cell{CellText(ascii.back())});
    }
    const ArchivedRow fromAscii(ascii, width, info);
    if (!(fromAscii == ArchivedRow(asciiCells, width, info)))
        return "the ASCII constructor differs from the cells constructor";
    if (auto failure = compare("ascii", fromAscii, padded(asciiCells, width))) return failure;
    return std::nullopt;
}

}  // namespace plumvane
