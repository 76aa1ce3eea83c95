// mouseReport as a table: every tracking mode against every event kind, in both encodings, with
// the modifier bits and the coordinate limit of the byte form.
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>

#include "core/terminal_screen.h"

namespace plumvane {
namespace {

using Mode = TerminalScreen::MouseTracking;
using Event = TerminalScreen::MouseEvent;
using Kind = Event::Kind;

constexpr int shift = 4, alt = 8, control = 16;

Event press(std::int64_t b) { return {Kind::press, b}; }
Event release(std::int64_t b) { return {Kind::release, b}; }
Event moved(std::optional<std::int64_t> b) { return {Kind::moved, b}; }
Event wheel(std::int64_t w) { return {Kind::wheel, w}; }

// The X10 byte form: ESC [ M, then code, x and y each offset by 32.
std::string x10(int code, int x, int y) {
    return std::string("\x1b[M") + static_cast<char>(32 + code) + static_cast<char>(32 + x) +
           static_cast<char>(32 + y);
}

struct Case {
    const char* name;
    std::optional<Mode> mode;
    bool sgr;
    Event event;
    std::int64_t row, column;
    int modifiers;
    std::optional<std::string> expected;
};

const Case cases[] = {
    // Without a tracking mode nothing is reported, whatever the encoding.
    {"none press", std::nullopt, false, press(0), 0, 0, 0, std::nullopt},
    {"none sgr wheel", std::nullopt, true, wheel(64), 0, 0, 0, std::nullopt},
    // x10: presses only, and without modifiers.
    {"x10 press", Mode::x10, false, press(0), 0, 0, 0, x10(0, 1, 1)},
    {"x10 shift press drops modifiers", Mode::x10, false, press(0), 0, 0, shift, x10(0, 1, 1)},
    {"x10 release", Mode::x10, false, release(0), 0, 0, 0, std::nullopt},
    {"x10 drag", Mode::x10, false, moved(0), 0, 0, 0, std::nullopt},
    {"x10 wheel", Mode::x10, true, wheel(64), 0, 0, 0, std::nullopt},
    // button: press, release and wheel, no motion.
    {"button press", Mode::button, false, press(0), 0, 0, 0, x10(0, 1, 1)},
    {"button release is code 3", Mode::button, false, release(0), 0, 0, 0, x10(3, 1, 1)},
    {"button right release", Mode::button, false, release(2), 0, 0, 0, x10(3, 1, 1)},
    {"button drag", Mode::button, false, moved(0), 3, 3, 0, std::nullopt},
    {"button motion", Mode::button, false, moved(std::nullopt), 3, 3, 0, std::nullopt},
    {"button wheel", Mode::button, false, wheel(65), 0, 0, 0, x10(65, 1, 1)},
    {"button middle with all modifiers", Mode::button, false, press(1), 0, 0, shift | alt | control,
     x10(1 | 28, 1, 1)},
    // drag: motion only with a button held.
    {"drag with left", Mode::drag, false, moved(0), 1, 2, 0, x10(32, 3, 2)},
    {"drag without button", Mode::drag, false, moved(std::nullopt), 1, 2, 0, std::nullopt},
    // motion: motion without a button is code 35.
    {"motion no button", Mode::motion, false, moved(std::nullopt), 0, 0, 0, x10(35, 1, 1)},
    {"motion right held", Mode::motion, true, moved(2), 0, 0, 0, "\x1b[<34;1;1M"},
    {"motion release", Mode::motion, true, release(1), 4, 9, alt, "\x1b[<9;10;5m"},
    // SGR: decimal numbers, the button named in the release, final 'm'.
    {"sgr press", Mode::button, true, press(0), 0, 0, 0, "\x1b[<0;1;1M"},
    {"sgr release", Mode::button, true, release(0), 0, 0, 0, "\x1b[<0;1;1m"},
    {"sgr control wheel", Mode::button, true, wheel(64), 4, 9, control, "\x1b[<80;10;5M"},
    {"sgr horizontal wheel", Mode::drag, true, wheel(67), 0, 0, 0, "\x1b[<67;1;1M"},
    // The byte form saturates at 223 (byte 255); SGR carries the real column.
    {"x10 column 300", Mode::button, false, press(0), 0, 299, 0, x10(0, 223, 1)},
    {"sgr column 300", Mode::button, true, press(0), 0, 299, 0, "\x1b[<0;300;1M"},
    {"x10 column 223 exactly", Mode::button, false, press(0), 0, 222, 0, x10(0, 223, 1)},
    // Positions beyond the grid name its last cell.
    {"past the grid", Mode::button, true, press(0), 500, 5000, 0, "\x1b[<0;320;40M"},
};

class MouseReportTest : public ::testing::TestWithParam<Case> {};

TEST_P(MouseReportTest, Encodes) {
    const Case& c = GetParam();
    TerminalScreen screen(320, 40);
    screen.mouseTracking = c.mode;
    screen.sgrMouse = c.sgr;
    EXPECT_EQ(screen.mouseReport(c.event, c.row, c.column, c.modifiers), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, MouseReportTest, ::testing::ValuesIn(cases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

// Every code the view can produce stays a single byte below 0x100 in the byte form.
TEST(MouseReport, ByteFormStaysInRange) {
    TerminalScreen screen(1000, 1000);
    screen.mouseTracking = Mode::motion;
    const Event events[] = {press(2), moved(2), wheel(67), moved(std::nullopt)};
    for (const Event& e : events) {
        auto bytes = screen.mouseReport(e, 999, 999, shift | alt | control);
        ASSERT_TRUE(bytes);
        ASSERT_EQ(bytes->size(), 6u);
        // The largest code is wheel 67 with all modifiers (95): one byte, never wrapped.
        EXPECT_LE(static_cast<unsigned char>((*bytes)[3]), 32 + 95);
        EXPECT_EQ(static_cast<unsigned char>((*bytes)[4]), 255);
        EXPECT_EQ(static_cast<unsigned char>((*bytes)[5]), 255);
    }
}

}  // namespace
}  // namespace plumvane
