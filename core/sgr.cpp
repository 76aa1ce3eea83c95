// Select graphic rendition: the colours and the bold and inverse flags given to new characters
// and erase cells. Both notations of extended colour are read: the semicolon form that most
// programs send (38;5;n, 38;2;r;g;b) and the colon form (38:5:n, 38:2:[space]:r:g:b). Nothing
// already on the screen changes, so no SGR sequence reports a change.
#include <array>

#include "core/parameter_text.h"
#include "core/terminal_screen.h"

namespace plumvane {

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

// Every code but the extended colours.
void applyCode(std::int64_t c, Cell& rendition, bool& bold, bool& inverse) {
    if (c == 0) {
        rendition = Cell::blank();
        bold = false;
        inverse = false;
    } else if (c == 1 || c == 22) {
        bold = c == 1;
    } else if (c == 7 || c == 27) {
        inverse = c == 7;
    } else if (c >= 30 && c <= 37) {
        rendition.foreground = Color::indexed(static_cast<std::uint8_t>(c - 30));
    } else if (c >= 40 && c <= 47) {
        rendition.background = Color::indexed(static_cast<std::uint8_t>(c - 40));
    } else if (c >= 90 && c <= 97) {
        rendition.foreground = Color::indexed(static_cast<std::uint8_t>(c - 82));
    } else if (c >= 100 && c <= 107) {
        rendition.background = Color::indexed(static_cast<std::uint8_t>(c - 92));
    } else if (c == 39) {
        rendition.foreground = Color::defaultForeground();
    } else if (c == 49) {
        rendition.background = Color::defaultBackground();
    }
}

// One piece of a parameter text made of digits and semicolons only. No member initialisers:
// the array of them below is filled as the text is read, not cleared first.
struct NumericPiece {
    std::int64_t value;
    bool empty;
};

// Parameter texts of digits and semicolons, pieces of at most nine digits: what nearly every
// program sends. They are read in one pass into numbers and applied with the same rules as the
// general reading below, which takes every other text. False, with nothing changed, for those.
bool selectNumericRendition(std::string_view text, Cell& rendition, bool& bold, bool& inverse) {
    // One piece more than separators; the parameter text the parser keeps is at most 128 bytes.
    std::array<NumericPiece, 130> pieces;
    std::size_t count = 0;
    std::int64_t value = 0;
    bool empty = true;
    std::size_t digits = 0;
    for (const char c : text) {
        if (c == ';') {
            if (count + 1 == pieces.size()) return false;
            pieces[count++] = {value, empty};
            value = 0;
            empty = true;
            digits = 0;
            continue;
        }
        const auto digit = static_cast<unsigned char>(c - '0');
        if (digit > 9 || ++digits > 9) return false;
        value = value * 10 + digit;
        empty = false;
    }
    pieces[count++] = {value, empty};
    auto byteOf = [](const NumericPiece& p) -> std::optional<std::uint8_t> {
        if (p.empty || p.value > 255) return std::nullopt;
        return static_cast<std::uint8_t>(p.value);
    };
    for (std::size_t i = 0; i < count;) {
        const std::int64_t c = pieces[i++].value;  // an empty piece is 0, the reset
        if (c != 38 && c != 48) {
            applyCode(c, rendition, bold, inverse);
            continue;
        }
        // The extended colour, semicolon form: the mode says how many pieces follow, and they
        // are consumed whatever they hold (all that remain when there are fewer).
        if (i == count) continue;
        const NumericPiece mode = pieces[i++];
        if (mode.empty) continue;
        const std::size_t wanted = mode.value == 5 ? 1 : mode.value == 2 ? 3 : 0;
        if (count - i < wanted) break;
        Color& target = c == 38 ? rendition.foreground : rendition.background;
        if (mode.value == 5) {
            if (const auto index = byteOf(pieces[i])) target = Color::indexed(*index);
        } else if (mode.value == 2) {
            const auto r = byteOf(pieces[i]), g = byteOf(pieces[i + 1]), b = byteOf(pieces[i + 2]);
            if (r && g && b)
                target = Color::rgb(std::uint32_t{*r} << 16 | std::uint32_t{*g} << 8 | *b);
        }
        i += wanted;
    }
    return true;
}

}  // namespace

void TerminalScreen::selectGraphicRendition(std::string_view text) {
    if (selectNumericRendition(text, rendition, bold, inverse)) return;
    PieceReader pieces(text);
    while (const auto piece = pieces.next()) {
        if (holds(*piece, ':')) {
            const SubParts sub = splitColons(*piece);
            const auto code = readInteger(sub.parts[0]);
            if (code != 38 && code != 48) continue;  // sub-parameters on other codes: ignored
            if (const auto colour = colonColour(sub))
                (*code == 38 ? rendition.foreground : rendition.background) = *colour;
            continue;
        }
        const auto code = piece->empty() ? std::optional<std::int64_t>(0) : readInteger(*piece);
        if (!code) continue;
        const std::int64_t c = *code;
        if (c == 38 || c == 48) {
            if (const auto colour = semicolonColour(pieces))
                (c == 38 ? rendition.foreground : rendition.background) = *colour;
        } else {
            applyCode(c, rendition, bold, inverse);
        }
    }
}

}  // namespace plumvane
