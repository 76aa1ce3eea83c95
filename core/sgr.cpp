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

// The rendition being changed by one sequence: the numeric reading below works on a copy, kept
// only when the whole text was its kind, so giving up halfway changes nothing.
struct Rendition {
    Cell cell;
    bool bold;
    bool inverse;
};

// Applies the pieces of a numeric text one at a time, as they are read: a code, or the mode and
// arguments of an extended colour. The mode says how many pieces follow, and they are consumed
// whatever they hold; a colour cut short by the end of the text sets nothing.
class NumericPieces {
public:
    explicit NumericPieces(Rendition& target) : r_(target) {}

    // An empty piece reads as 0, the reset; arguments tell empty apart.
    [[gnu::always_inline]] void take(std::uint32_t value, bool empty) {
        switch (state_) {
            case State::code:
                if (value == 38 || value == 48) {
                    colour_ = value == 38 ? &r_.cell.foreground : &r_.cell.background;
                    state_ = State::mode;
                } else {
                    applyCode(value, r_.cell, r_.bold, r_.inverse);
                }
                return;
            case State::mode:
                mode_ = value;
                wanted_ = value == 5 ? 1 : value == 2 ? 3 : 0;
                got_ = 0;
                state_ = empty || wanted_ == 0 ? State::code : State::arguments;
                return;
            case State::arguments:
                // Any argument that is empty or past 255 spoils the colour.
                arguments_[got_++] = empty || value > 255 ? badArgument : value;
                if (got_ < wanted_) return;
                state_ = State::code;
                setColour();
                return;
        }
    }

private:
    enum class State : std::uint8_t { code, mode, arguments };
    static constexpr std::uint32_t badArgument = 256;

    void setColour() {
        const auto& a = arguments_;
        if (mode_ == 5 && a[0] != badArgument) {
            *colour_ = Color::indexed(static_cast<std::uint8_t>(a[0]));
        } else if (mode_ == 2 && a[0] != badArgument && a[1] != badArgument &&
                   a[2] != badArgument) {
            *colour_ = Color::rgb(a[0] << 16 | a[1] << 8 | a[2]);
        }
    }

    Rendition& r_;
    State state_ = State::code;
    Color* colour_ = nullptr;
    std::uint32_t mode_ = 0;
    std::uint32_t wanted_ = 0;
    std::uint32_t got_ = 0;
    std::array<std::uint32_t, 3> arguments_{};
};

// Parameter texts of digits and semicolons, pieces of at most nine digits: what nearly every
// program sends. They are read in one pass, each piece applied as it ends, with the same rules
// as the general reading below, which takes every other text. False for those, and then
// `rendition` may have been changed halfway: the caller drops it.
bool selectNumericRendition(std::string_view text, Rendition& rendition) {
    NumericPieces pieces(rendition);
    const char* at = text.data();
    const char* const end = at + text.size();
    while (true) {
        const char* const start = at;
        std::uint32_t value = 0;  // wraps past nine digits, which are refused below
        for (std::uint32_t digit; at != end && (digit = static_cast<unsigned char>(*at) - 48u) <= 9;
             ++at)
            value = value * 10 + digit;
        if (at - start > 9) return false;
        pieces.take(value, at == start);
        if (at == end) return true;
        if (*at++ != ';') return false;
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
    if (selectNumericRendition(text, current)) {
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

}  // namespace plumvane
