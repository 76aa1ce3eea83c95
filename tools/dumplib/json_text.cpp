/*
 * Appends JSON values to a string the caller owns and keeps what is already in it, so a document
 * can be built piece by piece. Strings are walked byte by byte: ASCII is copied or escaped on the
 * spot, while a byte from 0x80 up is handed to a check that accepts one whole UTF-8 sequence or
 * rejects its first byte.
 */
#include "tools/dumplib/json_text.h"

#include <cstdio>

namespace plumvane {

namespace {

// Length of the well-formed UTF-8 sequence at the start of `text`, or 0.
std::size_t wellFormedLength(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 0;
    if (length == 0 || text.size() < length) return 0;
    // The second byte's range is narrower after four leads: E0 and F0 would otherwise admit
    // overlong forms, ED surrogates, and F4 values past U+10FFFF. ED A0 80, for example, gives 0.
    unsigned char low = 0x80, high = 0xBF;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return length;
}

}  // namespace

void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const std::size_t length = wellFormedLength(text.substr(i));
            if (length == 0) {
                out += "\\ufffd";
                ++i;
            } else {
                out.append(text.substr(i, length));
                i += length;
            }
            continue;
        }
        ++i;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

void appendJsonBool(std::string& out, bool value) { out += value ? "true" : "false"; }

void appendJsonInt(std::string& out, std::int64_t value) { out += std::to_string(value); }

}  // namespace plumvane
