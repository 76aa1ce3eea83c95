// The word-at-a-time classification of text that runs of plain text are walked with must draw
// the line exactly where the byte-by-byte parser does: a cell is printable ASCII or a whole
// well-formed UTF-8 character.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "core/sequence_scan.h"
#include "core/text_scan.h"

namespace plumvane {
namespace {

// The parser's own rule, one byte or one decoded character.
std::size_t parserCellLength(std::span<const std::uint8_t> bytes) {
    if (isPrintableASCII(bytes[0])) return 1;
    return wholeCharacterLength(bytes);
}

// Every first and second byte, with the third and fourth each a continuation byte at either
// end of the range or a byte just outside it.
TEST(TextScan, WordClassificationMatchesTheParser) {
    const std::uint8_t laterBytes[] = {0x80, 0xBF, 0x7F, 0xC0};
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            for (const std::uint8_t third : laterBytes) {
                for (const std::uint8_t fourth : laterBytes) {
                    const std::array<std::uint8_t, 4> bytes = {static_cast<std::uint8_t>(first),
                                                               static_cast<std::uint8_t>(second),
                                                               third, fourth};
                    std::uint32_t word;
                    std::memcpy(&word, bytes.data(), sizeof word);
                    const std::size_t expected = parserCellLength(bytes);
                    ASSERT_EQ(startsCell(word), expected != 0)
                        << std::hex << first << " " << second << " " << int{third} << " "
                        << int{fourth};
                    if (expected != 0) {
                        ASSERT_EQ(knownCellLength(bytes[0]), expected);
                    }
                }
            }
        }
    }
}

// The sixteen-byte scan against a byte at a time, for every byte value at every place.
TEST(TextScan, PrintablePrefixStopsAtTheFirstOtherByte) {
    for (int value = 0; value < 256; ++value) {
        const auto byte = static_cast<std::uint8_t>(value);
        for (std::size_t at = 0; at < 16; ++at) {
            std::array<std::uint8_t, 16> bytes;
            bytes.fill('a');
            bytes[at] = byte;
            EXPECT_EQ(printablePrefix16(bytes.data()), isPrintableASCII(byte) ? 16 : at)
                << value << " at " << at;
        }
    }
}

// The end of a sequence's parameters found in words, against a byte at a time: every byte value
// at every place after parameter bytes, in either half of the sixteen, and the byte found there.
TEST(TextScan, ParameterEndStopsAtTheFirstOtherByte) {
    for (int value = 0; value < 256; ++value) {
        const auto byte = static_cast<std::uint8_t>(value);
        const bool parameter = byte >= 0x20 && byte <= 0x3F;
        for (std::size_t at = 0; at < 16; ++at) {
            std::array<std::uint8_t, 16> bytes;
            for (std::size_t k = 0; k < bytes.size(); ++k)
                bytes[k] = static_cast<std::uint8_t>(k % 3 == 2 ? ';' : '0' + k);
            bytes[at] = byte;
            const ParameterEnd end = parameterEnd16(bytes.data());
            EXPECT_EQ(end.length, parameter ? unknownParameterEnd : at) << value << " at " << at;
            if (!parameter) {
                EXPECT_EQ(end.next, byte) << value << " at " << at;
            }
            EXPECT_EQ(parameterPrefix16(bytes), end.length);
        }
    }
}

}  // namespace
}  // namespace plumvane
