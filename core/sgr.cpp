// Select graphic rendition: the colours and the bold and inverse flags given to new characters
// and erase cells. Both notations of extended colour are read: the semicolon form that most
// programs send (38;5;n, 38;2;r;g;b) and the colon form (38:5:n, 38:2:[space]:r:g:b). Nothing
// already on the screen changes, so no SGR sequence reports a change.
#include <algorithm>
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

// Every code but the extended colours. Inlined, so that the numeric reading keeps the rendition
// it changes in registers.
[[gnu::always_inline]] inline void applyCode(std::int64_t c, Cell& rendition, bool& bold, bool& inverse) {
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

// The rendition being changed by one sequence: the numeric reading below works on a copy, kept
// only when the whole text was its kind, so giving up halfway changes nothing.
struct Rendition {
    Cell cell;
    bool bold;
    bool inverse;
};

// One piece of digits from `at`: its value, and where it ends; null past nine digits, which the
// numeric reading leaves to the general one.
[[gnu::always_inline]] inline const char* readPiece(const char* at,
                                                    const char* end,
                                                    std::uint32_t& value) {
    const char* const start = at;
    std::uint32_t v = 0;
    for (std::uint32_t digit; at != end && (digit = static_cast<unsigned char>(*at) - 48u) <= 9;
         ++at)
        v = v * 10 + digit;
    value = v;
    return at - start > 9 ? nullptr : at;
}

// The pieces after 38 or 48, from the ';' that may follow the code at `at`: the mode says how
// many pieces belong to the colour, and they are consumed whatever they hold (an empty one, or
// one past 255, spoils the colour); a colour cut short by the end of the text sets nothing.
// Returns where the last piece taken ends, as readPiece does.
[[gnu::always_inline]] inline const char* readSemicolonColour(const char* at,
                                                              const char* end,
                                                              std::optional<Color>& colour) {
    if (at == end || *at != ';') return at;
    const char* const modeStart = ++at;
    std::uint32_t mode = 0;
    if (!(at = readPiece(at, end, mode))) return nullptr;
    const std::uint32_t wanted = at == modeStart ? 0 : mode == 5 ? 1 : mode == 2 ? 3 : 0;
    std::array<std::uint32_t, 3> arguments{};
    bool good = true;
    for (std::uint32_t k = 0; k < wanted; ++k) {
        if (at == end || *at != ';') return at;
        const char* const start = ++at;
        if (!(at = readPiece(at, end, arguments[k]))) return nullptr;
        good = good && at != start && arguments[k] <= 255;
    }
    if (!good || wanted == 0) return at;
    colour = mode == 5 ? Color::indexed(static_cast<std::uint8_t>(arguments[0]))
                       : Color::rgb(arguments[0] << 16 | arguments[1] << 8 | arguments[2]);
    return at;
}

// Parameter texts of digits and semicolons, pieces of at most nine digits: what nearly every
// program sends. They are read in one pass, each piece applied as it ends, with the same rules
// as the general reading below, which takes every other text (an empty piece reads as 0, the
// reset). The reading stops at `end` or at the first byte that is neither a digit nor ';' and
// says where; null for a piece of more than nine digits. Either way `rendition` may have been
// changed halfway, and a caller that does not take the whole reading drops it.
[[gnu::always_inline]] inline const char* readNumericPieces(const char* at,
                                                            const char* end,
                                                            Rendition& rendition) {
    while (true) {
        std::uint32_t code = 0;
        if (!(at = readPiece(at, end, code))) return nullptr;
        if (code == 38 || code == 48) {
            std::optional<Color> colour;
            if (!(at = readSemicolonColour(at, end, colour))) return nullptr;
            if (colour && code == 38) rendition.cell.foreground = *colour;
            if (colour && code == 48) rendition.cell.background = *colour;
        } else {
            applyCode(code, rendition.cell, rendition.bold, rendition.inverse);
        }
        if (at == end || *at != ';') return at;
        ++at;
    }
}

}  // namespace

void TerminalScreen::selectGraphicRendition(std::string_view text) {
    // One code of at most two digits, or none: most sequences programs send. It is applied as
    // the readings below would apply it (alone, 38 and 48 set nothing), without their set-up.
    if (text.size() <= 2) {
        std::uint32_t code = 0;
        bool digits = true;
        for (const char c : text) {
            const auto digit = static_cast<std::uint32_t>(static_cast<unsigned char>(c) - 48u);
            digits = digits && digit <= 9;
            code = code * 10 + digit;
        }
        if (digits) {
            applyCode(code, rendition, bold, inverse);
            return;
        }
    }
    Rendition current{rendition, bold, inverse};
    const char* const end = text.data() + text.size();
    if (readNumericPieces(text.data(), end, current) == end) {
        rendition = current.cell;
        bold = current.bold;
        inverse = current.inverse;
        return;
    }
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

// The same reading, straight from a chunk: the whole sequence must lie in it with its final 'm'
// and no more parameter bytes than are kept, so that it is exactly what dispatching the collected
// sequence would read.
std::size_t TerminalScreen::takeNumericRendition(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 3 || bytes[0] != 0x1B || bytes[1] != '[') return 0;
    const char* const text = reinterpret_cast<const char*>(bytes.data()) + 2;
    const char* const chunkEnd = reinterpret_cast<const char*>(bytes.data() + bytes.size());
    const char* const limit =
        text + std::min<std::size_t>(maxParameterBytes, static_cast<std::size_t>(chunkEnd - text));
    Rendition current{rendition, bold, inverse};
    const char* const stop = readNumericPieces(text, limit, current);
    if (stop == nullptr || stop == chunkEnd || *stop != 'm') return 0;
    rendition = current.cell;
    bold = current.bold;
    inverse = current.inverse;
    return static_cast<std::size_t>(stop - text) + 3;
}

}  // namespace plumvane
