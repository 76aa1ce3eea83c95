// Paste conversion: line ends, bracketing and end-marker stripping.
#include "view/paste.h"

#include <cstdint>

namespace plumvane {

namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

// The range the second byte of a sequence must fall in, given its lead byte, and the sequence
// length; the narrower ranges exclude overlong forms, surrogates and code points past U+10FFFF.
struct Lead {
    int length;
    std::uint8_t low, high;
};

Lead leadOf(std::uint8_t b) {
    if (b < 0x80) return {1, 0, 0};
    if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
    if (b == 0xE0) return {3, 0xA0, 0xBF};
    if (b == 0xED) return {3, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
    if (b == 0xF0) return {4, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
    if (b == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

}  // namespace

std::string convertLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += '\r';
            ++i;
        } else {
            out += text[i] == '\n' ? '\r' : text[i];
        }
    }
    return out;
}

std::string validUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const Lead lead = leadOf(static_cast<std::uint8_t>(bytes[i]));
        if (lead.length == 1) {
            out += bytes[i++];
            continue;
        }
        // Count how much of the sequence is well-formed; a broken one is replaced as a whole
        // (its maximal valid prefix) by one U+FFFD, and decoding resumes at the offending byte.
        std::size_t n = 1;
        while (lead.length > 0 && n < static_cast<std::size_t>(lead.length) &&
               i + n < bytes.size()) {
            const auto b = static_cast<std::uint8_t>(bytes[i + n]);
            const bool ok = n == 1 ? (b >= lead.low && b <= lead.high) : (b >= 0x80 && b <= 0xBF);
            if (!ok) break;
            ++n;
        }
        if (lead.length > 0 && n == static_cast<std::size_t>(lead.length)) {
            out.append(bytes.substr(i, n));
        } else {
            out += replacementCharacter;
        }
        i += n;
    }
    return out;
}

std::string stripPasteEndMarker(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char byte : text) {
        out += byte;
        // Testing after every byte catches markers that form around a removed one: ESC [ 2 0,
        // a marker, then 1 ~ leaves nothing.
        if (out.size() >= pasteEndMarker.size() &&
            std::string_view(out).substr(out.size() - pasteEndMarker.size()) == pasteEndMarker)
            out.resize(out.size() - pasteEndMarker.size());
    }
    return validUtf8(out);
}

std::string pasteBytes(std::string_view text, bool bracketedPaste) {
    std::string converted = convertLineEnds(text);
    if (!bracketedPaste) return converted;
    std::string out(pasteStartMarker);
    out += stripPasteEndMarker(converted);
    out += pasteEndMarker;
    return out;
}

}  // namespace plumvane
