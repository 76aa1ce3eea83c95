// The numeric reading of SGR sequences straight from a chunk: sequences of digits and ';' ending
// in 'm', what nearly every program sends, applied to a rendition held apart from the screen.
// Shared by the parser's taking of whole sequences and the archiving ahead of coloured text,
// which keeps its rendition in registers until the run ends.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "core/sequence_scan.h"
#include "core/terminal_screen.h"

namespace plumvane::sgr_reading {

// The part of the screen's state that SGR changes, worked on as a copy and written back once the
// whole text has been read, so that a reading that gives up halfway changes nothing. Only a
// reset changes the rendition's text (back to the blank's), which the reset flag records. Kept
// as two words, the colours side by side as a cell holds them and the flags, so that a code is
// applied in four operations and a copy is two moves.
struct Rendition {
    static constexpr std::uint32_t boldFlag = 1u << 0;
    static constexpr std::uint32_t inverseFlag = 1u << 1;
    static constexpr std::uint32_t resetFlag = 1u << 2;

    std::uint64_t colours = 0;  // the foreground's bits in the low half, the background's above
    std::uint32_t flags = 0;

    Color foreground() const { return std::bit_cast<Color>(static_cast<std::uint32_t>(colours)); }
    Color background() const {
        return std::bit_cast<Color>(static_cast<std::uint32_t>(colours >> 32));
    }
    void setForeground(Color colour) {
        colours = (colours & ~std::uint64_t{0xFFFFFFFFu}) | colour.bits();
    }
    void setBackground(Color colour) {
        colours = (colours & 0xFFFFFFFFu) | std::uint64_t{colour.bits()} << 32;
    }
    bool bold() const { return (flags & boldFlag) != 0; }
    bool inverse() const { return (flags & inverseFlag) != 0; }
    bool reset() const { return (flags & resetFlag) != 0; }
};

constexpr std::uint64_t colourPair(Color foreground, Color background) {
    return std::uint64_t{foreground.bits()} | std::uint64_t{background.bits()} << 32;
}

[[gnu::always_inline]] inline Rendition renditionOf(const TerminalScreen& screen) {
    return {
        colourPair(screen.rendition.foreground, screen.rendition.background),
        (screen.bold ? Rendition::boldFlag : 0u) | (screen.inverse ? Rendition::inverseFlag : 0u)};
}

[[gnu::always_inline]] inline void writeBack(TerminalScreen& screen, const Rendition& r) {
    screen.rendition.foreground = r.foreground();
    screen.rendition.background = r.background();
    screen.bold = r.bold();
    screen.inverse = r.inverse();
    // The text is the blank's from the start in practice: that is tested first, as it never
    // changes, where resets come at random.
    if (!(screen.rendition.text == Cell::blank().text) && r.reset())
        screen.rendition.text = Cell::blank().text;
}

// What each code below 108 does besides the extended colours (0 resets, 1 and 22 set and clear
// bold, 7 and 27 inverse, the rest set a colour or nothing), as masks: the colours and the flags
// keep the bits `keep` of their value and take the bits `set`. Programs send the codes in no
// order a branch could predict, so every code is applied the same way.
struct CodeEffect {
    std::uint64_t coloursKeep = ~std::uint64_t{0};
    std::uint64_t coloursSet = 0;
    std::uint32_t flagsKeep = ~0u;
    std::uint32_t flagsSet = 0;
};

inline constexpr std::size_t effectCount = 108;

inline constexpr std::array<CodeEffect, effectCount> codeEffects = [] {
    std::array<CodeEffect, effectCount> effects{};
    const auto foreground = [&](std::size_t code, Color colour) {
        effects[code].coloursKeep &= ~std::uint64_t{0xFFFFFFFFu};
        effects[code].coloursSet |= colour.bits();
    };
    const auto background = [&](std::size_t code, Color colour) {
        effects[code].coloursKeep &= 0xFFFFFFFFu;
        effects[code].coloursSet |= std::uint64_t{colour.bits()} << 32;
    };
    const auto flags = [&](std::size_t code, std::uint32_t cleared, std::uint32_t set) {
        effects[code].flagsKeep = ~cleared;
        effects[code].flagsSet = set;
    };
    foreground(0, Color::defaultForeground());
    background(0, Color::defaultBackground());
    flags(0, Rendition::boldFlag | Rendition::inverseFlag, Rendition::resetFlag);
    flags(1, Rendition::boldFlag, Rendition::boldFlag);
    flags(22, Rendition::boldFlag, 0);
    flags(7, Rendition::inverseFlag, Rendition::inverseFlag);
    flags(27, Rendition::inverseFlag, 0);
    for (std::uint8_t i = 0; i < 8; ++i) {
        foreground(30 + i, Color::indexed(i));
        background(40 + i, Color::indexed(i));
        foreground(90 + i, Color::indexed(static_cast<std::uint8_t>(8 + i)));
        background(100 + i, Color::indexed(static_cast<std::uint8_t>(8 + i)));
    }
    foreground(39, Color::defaultForeground());
    background(49, Color::defaultBackground());
    return effects;
}();

// Every code but the extended colours. Inlined, so that the numeric reading keeps the rendition
// it changes in registers.
[[gnu::always_inline]] inline void applyCode(std::int64_t c, Rendition& r) {
    if (c < 0 || c >= static_cast<std::int64_t>(effectCount)) return;
    const CodeEffect& e = codeEffects[static_cast<std::size_t>(c)];
    r.colours = (r.colours & e.coloursKeep) | e.coloursSet;
    r.flags = (r.flags & e.flagsKeep) | e.flagsSet;
}

// 38 sets the foreground, 48 the background: which side takes the colour is a shift, as the two
// come in no predictable order.
[[gnu::always_inline]] inline void setExtendedColour(Rendition& r,
                                                     std::uint32_t code,
                                                     Color colour) {
    const auto side = static_cast<std::uint32_t>(code == 48) * 32;
    r.colours = (r.colours & ~(std::uint64_t{0xFFFFFFFFu} << side)) | std::uint64_t{colour.bits()}
                                                                          << side;
}

// The colour of mode 5 (one index) or mode 2 (red, green, blue), its pieces known to be good.
[[gnu::always_inline]] inline Color extendedColour(std::uint32_t mode,
                                                   const std::uint32_t* arguments) {
    return mode == 5 ? Color::indexed(static_cast<std::uint8_t>(arguments[0]))
                     : Color::rgb(arguments[0] << 16 | arguments[1] << 8 | arguments[2]);
}

// One piece of digits from `at`: its value, and where it ends; null past nine digits, which the
// numeric reading leaves to the general one. Pieces of up to three digits, nearly all of them,
// are read as one word: which bytes are digits, and their value, without a branch on how many
// there are (their number changes from piece to piece at random). A byte b below 0x80 is
// below '0' when b + 0x50 leaves the high bit clear and above '9' when b + 0x46 sets it.
[[gnu::always_inline]] inline const char* readPiece(const char* at,
                                                    const char* end,
                                                    std::uint32_t& value) {
    if (end - at >= 4) {
        std::uint32_t word;
        std::memcpy(&word, at, sizeof word);
        const std::uint32_t low = word & 0x7F7F7F7Fu;
        const std::uint32_t other =
            (word | (low + 0x46464646u) | ~(low + 0x50505050u)) & 0x80808080u;
        if (other != 0) {
            static_assert(std::endian::native == std::endian::little);
            const int digits = std::countr_zero(other) / 8;
            // The digits' values, moved up so that the last one is the top byte (the bytes after
            // it are shifted out): four decimal digits with leading zeros, combined in pairs and
            // then pairs of pairs.
            const auto aligned =
                static_cast<std::uint32_t>(std::uint64_t{word - 0x30303030u} << (32 - 8 * digits));
            const std::uint32_t pairs = ((aligned & 0x0F0F0F0Fu) * 2561u) >> 8;
            value = ((pairs & 0x00FF00FFu) * 6553601u) >> 16;
            return at + digits;
        }
    }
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
    colour = extendedColour(mode, arguments.data());
    return at;
}

// A text of at most two digits, or none (the reset): one code, read without a loop. None for
// anything else. Only the bytes of the text are read.
[[gnu::always_inline]] inline std::optional<std::uint32_t> shortCode(const char* text,
                                                                     std::size_t length) {
    if (length > 2) return std::nullopt;
    const std::uint32_t first = length >= 1 ? static_cast<unsigned char>(text[0]) - 48u : 0;
    const std::uint32_t second = length >= 2 ? static_cast<unsigned char>(text[1]) - 48u : 0;
    if (first > 9 || second > 9) return std::nullopt;
    return length == 2 ? first * 10 + second : first;
}

// The same for a text that lies in a chunk with at least two more bytes after its start: both
// are read whatever the length, so that nothing depends on a branch on it (sequences of no, one
// and two digits come in no order a branch could predict).
[[gnu::always_inline]] inline std::optional<std::uint32_t> shortCodeInChunk(const char* text,
                                                                            std::size_t length) {
    const std::uint32_t first = static_cast<unsigned char>(text[0]) - 48u;
    const std::uint32_t second = static_cast<unsigned char>(text[1]) - 48u;
    const std::uint32_t firstTaken = first & (0u - static_cast<std::uint32_t>(length >= 1));
    const std::uint32_t secondTaken = second & (0u - static_cast<std::uint32_t>(length >= 2));
    if (length > 2 || std::max(firstTaken, secondTaken) > 9) return std::nullopt;
    // Two digits add nine times the first and the second; a mask, as the compiler would turn a
    // choice into a branch.
    const std::uint32_t two = 0u - static_cast<std::uint32_t>(length >= 2);
    return firstTaken + (two & (firstTaken * 9 + secondTaken));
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
            if (colour) setExtendedColour(rendition, code, *colour);
        } else {
            applyCode(code, rendition);
        }
        if (at == end || *at != ';') return at;
        ++at;
    }
}

// A text that is one extended colour alone, 38 or 48 with mode 5 and an index or mode 2 and red,
// green and blue, ended by 'm': most of the texts with more than one piece that programs send.
// Its five leading bytes are recognised in one comparison, and only the colour's pieces are
// read, with the rules of readSemicolonColour (an empty piece, or one past 255, spoils the
// colour). Where the text ends, or null for any other text (the general reading takes it).
[[gnu::always_inline]] inline const char* readLoneColour(const char* text,
                                                         const char* end,
                                                         Rendition& rendition) {
    if (end - text < 8) return nullptr;
    std::uint64_t word;
    std::memcpy(&word, text, sizeof word);
    static_assert(std::endian::native == std::endian::little);
    // '3' or '4', '8', ';', '5' or '2', ';': the first and fourth bytes are checked apart.
    constexpr std::uint64_t fixedBytes = 0xFF00FFFF00u;
    constexpr std::uint64_t fixed = std::uint64_t{';'} << 32 | std::uint64_t{';'} << 16 | '8' << 8;
    // Which side and mode, as 0 or 1 and the mode's digit: tested with one comparison each.
    const std::uint32_t side = static_cast<std::uint8_t>(word) - std::uint32_t{'3'};
    const std::uint32_t mode = static_cast<std::uint8_t>(word >> 24) - std::uint32_t{'0'};
    constexpr std::uint32_t modes = 1u << 5 | 1u << 2;
    // Folded into one test: nearly every text that comes this far is a lone colour.
    const bool knownMode = (mode <= 5) & (((modes >> (mode & 7)) & 1) != 0);
    if (((word & fixedBytes) != fixed) | (side > 1) | !knownMode) return nullptr;
    const char* at = text + 5;
    std::array<std::uint32_t, 3> arguments{};
    // Whether a piece is good is folded in without a branch: good and spoilt pieces come at
    // random, and only the pieces' number (one or three) is a branch.
    std::uint32_t good = 1;
    const auto readArgument = [&](std::uint32_t& argument) {
        const char* const start = at;
        if (!(at = readPiece(at, end, argument))) return false;
        good &=
            static_cast<std::uint32_t>(at != start) & static_cast<std::uint32_t>(argument <= 255);
        return true;
    };
    const auto separated = [&] { return at != end && *at++ == ';'; };
    if (!readArgument(arguments[0])) return nullptr;
    if (mode == 2 &&
        !(separated() && readArgument(arguments[1]) && separated() && readArgument(arguments[2])))
        return nullptr;
    if (at == end || *at != 'm') return nullptr;
    if (good) setExtendedColour(rendition, 38 + 10 * side, extendedColour(mode, arguments.data()));
    return at;
}

// ESC [ and parameter bytes that may end in 'm': what a sequence taken by the reading below
// starts with. Full-screen programs send cursor motions and erasures between their coloured
// runs, and those are turned away by their final byte before any reading. `parametersAt` is set
// to where the parameters end, as parameterPrefix16 tells.
[[gnu::always_inline]] inline bool startsRendition(std::span<const std::uint8_t> bytes,
                                                   std::size_t& parametersAt) {
    if (bytes.size() < 3 || bytes[0] != 0x1B || bytes[1] != '[') return false;
    parametersAt = parameterPrefix16(bytes.subspan(2));
    return parametersAt == unknownParameterEnd || bytes[2 + parametersAt] == 'm';
}

// The reading below, once the bytes are known to start with ESC [ and parameter bytes that end
// in 'm' where `parametersAt` says (the parser, which has found the sequence's end already, comes
// in here), or that may do so when it is unknownParameterEnd.
[[gnu::always_inline]] inline std::size_t readRenditionFrom(std::span<const std::uint8_t> bytes,
                                                            std::size_t parametersAt,
                                                            Rendition& rendition) {
    const char* const text = reinterpret_cast<const char*>(bytes.data()) + 2;
    // A known end means sixteen bytes after ESC [ lie in the chunk; a longer text is no short
    // code, and is not read as one.
    if (parametersAt <= 2)
        if (const auto code = shortCodeInChunk(text, parametersAt)) {
            applyCode(*code, rendition);
            return parametersAt + 3;
        }
    const char* const chunkEnd = reinterpret_cast<const char*>(bytes.data() + bytes.size());
    const char* const limit =
        text + std::min<std::size_t>(TerminalScreen::maxParameterBytes,
                                     static_cast<std::size_t>(chunkEnd - text));
    if (const char* const stop = readLoneColour(text, limit, rendition))
        return static_cast<std::size_t>(stop - text) + 3;
    Rendition current = rendition;
    const char* const stop = readNumericPieces(text, limit, current);
    if (stop == nullptr || stop == chunkEnd || *stop != 'm') return 0;
    rendition = current;
    return static_cast<std::size_t>(stop - text) + 3;
}

// A whole SGR sequence at the start of `bytes`, applied to `rendition`: the sequence must lie in
// the chunk with its final 'm' and no more parameter bytes than are kept, so that it is exactly
// what dispatching the collected sequence would read. Its length, or 0 (and `rendition`
// unchanged) for anything else. One code of at most two digits, or none, is applied without the
// reading's loop.
[[gnu::always_inline]] inline std::size_t readWholeRendition(std::span<const std::uint8_t> bytes,
                                                             Rendition& rendition) {
    std::size_t parametersAt = unknownParameterEnd;
    if (!startsRendition(bytes, parametersAt)) return 0;
    return readRenditionFrom(bytes, parametersAt, rendition);
}

}  // namespace plumvane::sgr_reading
