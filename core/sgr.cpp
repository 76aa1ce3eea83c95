// Select graphic rendition: the colours and the bold and inverse flags given to new characters
// and erase cells. Both notations of extended colour are read: the semicolon form that most
// programs send (38;5;n, 38;2;r;g;b) and the colon form (38:5:n, 38:2:[space]:r:g:b). Nothing
// already on the screen changes, so no SGR sequence reports a change. Whole sequences found in a
// chunk are read here straight from it, ahead of the general reading.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "core/effective_colours.h"
#include "core/parameter_text.h"
#include "core/sequence_scan.h"
#include "core/sgr_reading.h"
#include "core/terminal_screen.h"

namespace plumvane {

using namespace sgr_reading;

namespace {

// Sub-parts of one colon piece: the first few, and how many there were in all. Six is the most
// any colour form uses.
struct SubParts {
    std::array<std::string_view, 6> parts;
    std::size_t count = 0;
};

SubParts splitColons(std::string_view piece) {
    SubParts result;
    PieceReader reader(piece, ':');
    while (const auto part = reader.next()) {
        if (result.count < result.parts.size()) result.parts[result.count] = *part;
        ++result.count;
    }
    return result;
}

std::optional<Color> rgbOf(std::string_view r, std::string_view g, std::string_view b) {
    const auto red = readByte(r), green = readByte(g), blue = readByte(b);
    if (!red || !green || !blue) return std::nullopt;
    return Color::rgb(std::uint32_t{*red} << 16 | std::uint32_t{*green} << 8 | *blue);
}

std::optional<Color> indexedOf(std::string_view index) {
    const auto value = readByte(index);
    if (!value) return std::nullopt;
    return Color::indexed(*value);
}

// 38:5:n, 38:2:r:g:b and 38:2:space:r:g:b, where the colour space must be empty or 0.
std::optional<Color> colonColour(const SubParts& sub) {
    if (sub.count < 2) return std::nullopt;
    const auto mode = readInteger(sub.parts[1]);
    if (mode == 5 && sub.count == 3) return indexedOf(sub.parts[2]);
    if (mode != 2) return std::nullopt;
    if (sub.count == 5) return rgbOf(sub.parts[2], sub.parts[3], sub.parts[4]);
    if (sub.count == 6 && (sub.parts[2].empty() || readInteger(sub.parts[2]) == 0))
        return rgbOf(sub.parts[3], sub.parts[4], sub.parts[5]);
    return std::nullopt;
}

// 38;5;n and 38;2;r;g;b: the mode says how many pieces belong to the colour, and they are
// consumed whatever their content, so a malformed colour never turns its numbers into codes.
std::optional<Color> semicolonColour(PieceReader& pieces) {
    const auto modePiece = pieces.next();
    if (!modePiece) return std::nullopt;
    const auto mode = readInteger(*modePiece);
    if (!mode) return std::nullopt;
    const std::size_t wanted = *mode == 5 ? 1 : *mode == 2 ? 3 : 0;
    std::array<std::string_view, 3> taken;
    std::size_t count = 0;
    for (; count < wanted && !pieces.done(); ++count) taken[count] = *pieces.next();
    if (count != wanted) return std::nullopt;
    if (*mode == 5) return indexedOf(taken[0]);
    if (*mode == 2) return rgbOf(taken[0], taken[1], taken[2]);
    return std::nullopt;
}

}  // namespace

void TerminalScreen::selectGraphicRendition(std::string_view text) {
    // One code of at most two digits, or none: most sequences programs send. It is applied as
    // the readings below would apply it (alone, 38 and 48 set nothing), without their set-up.
    Rendition current = renditionOf(*this);
    if (const auto code = shortCode(text.data(), text.size())) {
        applyCode(*code, current);
        writeBack(*this, current);
        return;
    }
    const char* const end = text.data() + text.size();
    if (readNumericPieces(text.data(), end, current) == end) {
        writeBack(*this, current);
        return;
    }
    current = renditionOf(*this);
    PieceReader pieces(text);
    while (const auto piece = pieces.next()) {
        if (holds(*piece, ':')) {
            const SubParts sub = splitColons(*piece);
            const auto code = readInteger(sub.parts[0]);
            if (code != 38 && code != 48) continue;  // sub-parameters on other codes: ignored
            if (const auto colour = colonColour(sub)) {
                if (*code == 38) current.setForeground(*colour);
                if (*code == 48) current.setBackground(*colour);
            }
            continue;
        }
        const auto code = piece->empty() ? std::optional<std::int64_t>(0) : readInteger(*piece);
        if (!code) continue;
        const std::int64_t c = *code;
        if (c == 38 || c == 48) {
            if (const auto colour = semicolonColour(pieces)) {
                if (c == 38) current.setForeground(*colour);
                if (c == 48) current.setBackground(*colour);
            }
        } else {
            applyCode(c, current);
        }
    }
    writeBack(*this, current);
}

// Whole SGR sequences come here from the parser, ahead of dispatching them; the texts between
// them are the parser's, as after any other sequence. Coloured output that starts on an empty
// bottom row is taken by archiving ahead, which also scrolls.
std::size_t TerminalScreen::takeRendition(std::span<const std::uint8_t> bytes,
                                          std::size_t parametersAt,
                                          bool& changed) {
    if (row == scrollBottom && canArchiveAhead())
        if (const std::size_t n = archiveColouredAhead(bytes, changed)) return n;
    Rendition current = renditionOf(*this);
    const std::size_t length = readRenditionFrom(bytes, parametersAt, current);
    if (length > 0) writeBack(*this, current);
    return length;
}

}  // namespace plumvane
