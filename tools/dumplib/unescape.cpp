#include "tools/dumplib/unescape.h"

#include <cstdint>

namespace plumvane {

namespace {

std::optional<int> hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

std::optional<char> simpleEscape(char c) {
    switch (c) {
        case 'e': return '\x1B';
        case 'a': return '\a';
        case 'b': return '\b';
        case 't': return '\t';
        case 'n': return '\n';
        case 'v': return '\v';
        case 'f': return '\f';
        case 'r': return '\r';
        case '\\': return '\\';
        default: return std::nullopt;
    }
}

// \u{HEX} at `text` (just after the u); returns the characters used, or 0 when malformed.
// Surrogates and values past U+10FFFF have no UTF-8 form: write such bytes with \x.
std::size_t codePoint(std::string_view text, std::string& out) {
    if (text.empty() || text[0] != '{') return 0;
    std::uint32_t value = 0;
    std::size_t i = 1;
    for (; i < text.size() && text[i] != '}'; ++i) {
        const auto digit = hexDigit(text[i]);
        // The brace is at index 0, so digits may stand at 1 to 6 and a seventh is refused. This
        // also keeps the value within 24 bits.
        if (!digit || i > 6) return 0;
        value = value * 16 + static_cast<std::uint32_t>(*digit);
    }
    // Nothing has been appended yet, so a refusal leaves `out` as it was.
    if (i == 1 || i == text.size() || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    appendUtf8(out, value);
    return i + 1;
}

}  // namespace

void appendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+20AC, for example, splits into 2, 02 and 2C and becomes E2 82 AC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::optional<std::string> unescape(std::string_view text, std::string* error) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        const std::size_t at = i++;
        // Counts the characters taken after the backslash. It stays 0 when no form matches, and
        // also for a backslash that ends the text.
        std::size_t used = 0;
        if (i < text.size()) {
            if (const auto c = simpleEscape(text[i])) {
                out += *c;
                used = 1;
            } else if (text[i] == 'x' && i + 2 < text.size() && hexDigit(text[i + 1]) &&
                       hexDigit(text[i + 2])) {
                out += static_cast<char>(*hexDigit(text[i + 1]) * 16 + *hexDigit(text[i + 2]));
                used = 3;
            } else if (text[i] == 'u') {
                const std::size_t n = codePoint(text.substr(i + 1), out);
                used = n == 0 ? 0 : n + 1;
            }
        }
        if (used == 0) {
            if (error)
                *error = "malformed escape at offset " + std::to_string(at) + ": \"" +
                         std::string(text.substr(at, 8)) + "\"";
            return std::nullopt;
        }
        // The loop's own ++i takes the last character: for \x41, `used` is 3, so i moves from the
        // x to the 1 and then past it.
        i += used - 1;
    }
    return out;
}

}  // namespace plumvane
