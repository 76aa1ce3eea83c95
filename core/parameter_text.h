// Reading the parameter text of a control sequence: splitting it into pieces and reading a piece
// as a number. Shared by the parameter parser, the mode setter and the rendition, so that every
// function reads "5", "+5", "" and "5:1" the same way. Internal to the core.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

namespace plumvane {

// An optional + or -, then one or more decimal digits and nothing else, within the signed 64-bit
// range. Anything else (empty, an intermediate byte, a colon, a marker, an overflow) is no number.
// The magnitude is gathered as unsigned with an overflow check, so "-9223372036854775808" reads
// and no input reaches signed overflow.
inline std::optional<std::int64_t> readInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // Up to 18 digits cannot leave the range (10^18 < 2^63): the numbers sequences carry take
    // this loop, without the overflow test and its division per digit.
    if (text.size() <= 18) {
        std::int64_t value = 0;
        for (char c : text) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + (c - '0');
        }
        return negative ? -value : value;
    }
    const std::uint64_t limit =
        negative ? std::uint64_t{1} << 63
                 : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    std::uint64_t magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (magnitude > (limit - digit) / 10) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    if (!negative) return static_cast<std::int64_t>(magnitude);
    return magnitude == (std::uint64_t{1} << 63) ? std::numeric_limits<std::int64_t>::min()
                                                 : -static_cast<std::int64_t>(magnitude);
}

// A number 0...255 (a palette index or a colour component), with the same notation.
inline std::optional<std::uint8_t> readByte(std::string_view text) {
    const auto value = readInteger(text);
    if (!value || *value < 0 || *value > 255) return std::nullopt;
    return static_cast<std::uint8_t>(*value);
}

// Whether a piece holds `c`; pieces are a few bytes long, so a plain loop beats a library call.
inline bool holds(std::string_view piece, char c) {
    for (const char x : piece)
        if (x == c) return true;
    return false;
}

// Walks a text split at `separator`, empty pieces included: "" is one empty piece and "1;" is
// "1" and "". No allocation, so the hot SGR path stays free of it.
class PieceReader {
public:
    explicit PieceReader(std::string_view text, char separator = ';')
        : rest_(text), separator_(separator) {}

    bool done() const { return done_; }

    std::optional<std::string_view> next() {
        if (done_) return std::nullopt;
        std::size_t cut = 0;
        while (cut < rest_.size() && rest_[cut] != separator_) ++cut;
        std::string_view piece = rest_.substr(0, cut);
        if (cut == rest_.size()) {
            done_ = true;
            rest_ = {};
        } else {
            rest_.remove_prefix(cut + 1);
        }
        return piece;
    }

    // Pieces not yet taken.
    std::size_t remaining() const {
        if (done_) return 0;
        std::size_t count = 1;
        for (char c : rest_) count += c == separator_;
        return count;
    }

private:
    std::string_view rest_;
    char separator_;
    bool done_ = false;
};

// What a control function needs of its parameter text: the first two pieces read as readInteger
// reads them (0 when a piece is no number or missing) and the number of pieces, so that
// "5;10", "+5;", "" and "5:1" mean the same here as through PieceReader. One pass over the
// text: sequences carry a few short numbers, and walking them once per question was a large
// part of taking a sequence.
struct LeadingValues {
    std::int64_t first = 0;
    std::int64_t second = 0;
    std::size_t pieces = 1;
};

// Any text, read piece by piece: what readLeadingValues falls back on for pieces that are not
// plain numbers (intermediates, colons, long numbers). Rare, and marked so, so that the common
// path stays small enough to inline.
[[gnu::cold]] inline LeadingValues readLeadingValuesByPieces(std::string_view text) {
    PieceReader pieces(text);
    LeadingValues values;
    values.pieces = pieces.remaining();
    values.first = readInteger(*pieces.next()).value_or(0);
    if (const auto second = pieces.next()) values.second = readInteger(*second).value_or(0);
    return values;
}

// The piece that starts at `at` when it is a plain number: an optional sign and at most 18
// digits (which cannot leave the range), or nothing at all (0). `at` is left on the ';' that
// ends the piece or at the end of the text. False for any other piece.
[[gnu::always_inline]] inline bool readPlainPieceAt(std::string_view text,
                                                    std::size_t& at,
                                                    std::int64_t& value) {
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    // Gathered unsigned, where wrapping is defined; the count of digits tells whether it did.
    const std::size_t digitsFrom = at;
    std::uint64_t magnitude = 0;
    for (; at < text.size(); ++at) {
        const auto digit = static_cast<unsigned>(static_cast<unsigned char>(text[at])) - '0';
        if (digit > 9) break;
        magnitude = magnitude * 10 + digit;
    }
    if (at - digitsFrom > 18) return false;
    const auto signedMagnitude = static_cast<std::int64_t>(magnitude);
    value = negative ? -signedMagnitude : signedMagnitude;
    return at == text.size() || text[at] == ';';
}

// Which of the eight bytes of `word` are no digit, as their high bits, up to the first byte of
// 0x80 or more. A byte b below 0x80 is below '0' when b + 0x50 leaves its high bit clear and
// above '9' when b + 0x46 sets it; no such sum carries into the next byte, and what comes
// after a larger byte does not matter here. The fifth byte always counts as no digit, so that
// at most four digits are found: longer numbers are left to the general reading, which the
// caller tells by the byte after the four, a digit then.
[[gnu::always_inline]] inline std::uint64_t nonDigitBytes(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t fifthByte = std::uint64_t{0x80} << 32;
    return (((word + 0x46 * ones) | ~(word + 0x50 * ones)) & 0x80 * ones) | fifthByte;
}

// The same values as readLeadingValues for a text of one or two pieces of at most four digits
// each, empty pieces included: what nearly every sequence other than SGR holds. The text is
// parameter bytes (0x20...0x3F) followed by a final byte (0x40...0x7E), with sixteen bytes
// readable from its start. False, and `values` left alone, for any other text.
// Cursor motions and erasures carry one or two numbers of one to three digits, and their
// lengths change at random from sequence to sequence: the digits are found and combined as
// words, without a branch on how many there are.
[[gnu::always_inline]] inline bool readShortValues(const char* text,
                                                   std::size_t length,
                                                   LeadingValues& values) {
    static_assert(std::endian::native == std::endian::little);
    constexpr std::uint64_t ones = 0x0101010101010101u;
    std::uint64_t head;
    std::memcpy(&head, text, sizeof head);
    const auto firstDigits = static_cast<std::size_t>(std::countr_zero(nonDigitBytes(head))) / 8;
    std::uint64_t tail;
    std::memcpy(&tail, text + firstDigits + 1, sizeof tail);
    const auto secondDigits = static_cast<std::size_t>(std::countr_zero(nonDigitBytes(tail))) / 8;
    const bool two = text[firstDigits] == ';' && firstDigits + 1 + secondDigits == length;
    if (firstDigits != length && !two) return false;
    // The digits' values moved up so that the first number's last digit is the fourth byte and
    // the second's the eighth, with zeros before them (what follows is shifted or masked out;
    // subtracting cannot borrow across the digits, which are the low bytes), then combined in
    // pairs and fours: both numbers in one go.
    const std::uint64_t first = ((head - 0x30 * ones) << (32 - 8 * firstDigits)) & 0xFFFFFFFFu;
    const std::uint64_t second = (((tail - 0x30 * ones) << 8) << (56 - 8 * secondDigits)) &
                                 (std::uint64_t{0} - static_cast<std::uint64_t>(two));
    std::uint64_t v = first | second;
    v = ((v & 0x0F * ones) * 2561) >> 8;
    v = ((v & 0x00FF00FF00FF00FFu) * 6553601) >> 16;
    values = {static_cast<std::int64_t>(v & 0xFFFF), static_cast<std::int64_t>((v >> 32) & 0xFFFF),
              std::size_t{1} + two};
    return true;
}

[[gnu::always_inline]] inline LeadingValues readLeadingValues(std::string_view text) {
    LeadingValues values;
    std::size_t at = 0;
    if (!readPlainPieceAt(text, at, values.first)) return readLeadingValuesByPieces(text);
    if (at == text.size()) return values;
    values.pieces = 2;
    if (!readPlainPieceAt(text, ++at, values.second)) return readLeadingValuesByPieces(text);
    for (; at < text.size(); ++at) values.pieces += text[at] == ';';
    return values;
}

}  // namespace plumvane
