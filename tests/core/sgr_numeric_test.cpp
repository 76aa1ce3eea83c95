// Parameter texts of digits and semicolons take a quicker reading than the general one; both
// must give the same rendition. The general reading is reached with the same numbers written
// with a leading '+', which reads as the same number but leaves the quicker reading.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/terminal_screen.h"

namespace plumvane {
namespace {

std::string withPlusSigns(const std::string& text) {
    std::string out;
    bool pieceStart = true;
    for (const char c : text) {
        if (pieceStart && c != ';') out += '+';
        out += c;
        pieceStart = c == ';';
    }
    return out;
}

// What follows the sequence: one character, so that the sequence ends near the end of the chunk,
// or enough that sixteen bytes and more follow it in the chunk, where the readings that look
// ahead that far are taken.
const std::string_view tails[] = {"x", "xxxxxxxxxxxxxxxxxxxxxxxx"};

// The rendition after `text`, from the given starting state, and the cell it prints.
struct Outcome {
    Cell rendition;
    bool bold = false;
    bool inverse = false;
    Cell printed;
    bool operator==(const Outcome&) const = default;
};

Outcome outcomeOf(std::string_view start, const std::string& text, std::string_view tail = "x") {
    TerminalScreen screen(40, 2);
    screen.feed(start);
    screen.feed("\x1b[" + text + "m" + std::string(tail));
    return {screen.rendition, screen.bold, screen.inverse, screen.cells[0][0]};
}

void PrintTo(const Outcome& o, std::ostream* out) {
    *out << "fg " << o.rendition.foreground.bits() << " bg " << o.rendition.background.bits()
         << " bold " << o.bold << " inverse " << o.inverse;
}

TEST(SgrNumeric, TableMatchesTheGeneralReading) {
    const std::vector<std::string> texts = {
        "",
        "0",
        ";",
        ";;1",
        "1",
        "7;27",
        "31",
        "1;31",
        "97",
        "104",
        "39;49",
        "38",
        "48",
        "38;5",
        "38;5;196",
        "38;5;256",
        "38;5;",
        "48;5;0",
        "38;2;1;2",
        "38;2;1;2;3",
        "48;2;255;0;300",
        "38;9;1",
        "38;;1",
        "38;2;;2;3",
        "38;5;21;1",
        "1;38;5;2;4",
        "999999999",
        "1234567890",
        "38;5;0000000017",
        // Ten digits that a 32-bit reading would wrap round to a code and to an index.
        "4294967327",
        "38;5;4294967297",
        "0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;31",
        // Texts the quicker reading gives up on after applying some pieces.
        "0;1;4:3;31",
        "38;5;9;7;1234567890",
        // A lone extended colour, and what is like one but is not.
        "48;5;17",
        "38;05;1",
        "038;5;1",
        "38;5;12345",
        "38;5;0000000001",
        "38;5;00000000001",
        "48;2;1;2;3",
        "38;2;255;255;255",
        "48;2;255;255;255;1",
        "38;2;1;2;3;4",
        "38;2;1;2;",
        "38;2;;;",
        "38;2;1;;3",
        "48;2;1000;0;0",
        "38;3;1;2;3",
        "38;5;1;2",
        "58;5;1",
        "37;5;1",
    };
    for (const std::string& text : texts)
        for (const std::string_view start :
             {std::string_view(), std::string_view("\x1b[1;7;33;44m")})
            for (const std::string_view tail : tails)
                EXPECT_EQ(outcomeOf(start, text, tail), outcomeOf(start, withPlusSigns(text), tail))
                    << text << " followed by " << tail.size();
}

TEST(SgrNumeric, RandomTextsMatchTheGeneralReading) {
    std::mt19937 random(20261218);
    const int codes[] = {0,  1,  2,  5,  7,  22, 27,  30,  37,  38,  39,
                         40, 47, 48, 49, 90, 97, 100, 107, 255, 256, 300};
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        const int pieces = static_cast<int>(random() % 8) + 1;
        for (int p = 0; p < pieces; ++p) {
            if (p > 0) text += ';';
            const unsigned pick = random() % 10;
            if (pick == 0) continue;  // an empty piece
            text += std::to_string(pick < 4 ? codes[random() % std::size(codes)] : random() % 300);
        }
        for (const std::string_view tail : tails)
            ASSERT_EQ(outcomeOf("", text, tail), outcomeOf("", withPlusSigns(text), tail))
                << text << " followed by " << tail.size();
    }
}

}  // namespace
}  // namespace plumvane
