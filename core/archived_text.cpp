// Turning stored cell bytes back into cell texts.
#include "core/archived_text.h"

#include <string>

namespace plumvane {

namespace {

// Length of the well-formed UTF-8 sequence at the start of `s`, or 0 with `skip` set to the
// length of its maximal ill-formed prefix (at least 1), which becomes one U+FFFD.
std::size_t wellFormedLength(std::string_view s, std::size_t& skip) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    const std::uint8_t lead = byte(0);
    skip = 1;
    if (lead < 0x80) return 1;
    std::size_t length;
    std::uint8_t low = 0x80, high = 0xBF;  // the allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const std::uint8_t lo = i == 1 ? low : 0x80, hi = i == 1 ? high : 0xBF;
        if (i >= s.size() || byte(i) < lo || byte(i) > hi) {
            skip = i;
            return 0;
        }
    }
    return length;
}

}  // namespace

CellText sanitizedCellText(std::string_view bytes) {
    std::size_t skip = 0;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t n = wellFormedLength(bytes.substr(i), skip);
        if (n == 0 || bytes[i] == 0) break;
        i += n;
    }
    if (i == bytes.size()) return CellText(bytes);

    std::string repaired(bytes.substr(0, i));
    while (i < bytes.size() && repaired.size() < CellText::capacity) {
        const std::size_t n = wellFormedLength(bytes.substr(i), skip);
        if (n > 0 && bytes[i] != 0) {
            repaired.append(bytes.substr(i, n));
            i += n;
        } else {
            repaired.append("\xEF\xBF\xBD");
            i += n > 0 ? n : skip;
        }
    }
    return CellText(repaired);
}

CellText ArchivedCell::cellText() const {
    if (bytes.size() == 1 && static_cast<std::uint8_t>(bytes[0]) - 0x20u < 0x5Fu)
        return CellText(bytes[0]);
    return sanitizedCellText(bytes);
}

}  // namespace plumvane
