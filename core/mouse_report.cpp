// mouseReport: the bytes a mouse event becomes for the shell, in the X10 byte form or the SGR
// form. It reads only the tracking mode, the SGR flag and the grid size; deciding which events
// happen at all (held buttons, one report per cell) is the view's business.
#include <algorithm>
#include <string>

#include "core/terminal_screen.h"

namespace plumvane {

namespace {

// The X10 form carries each number as one byte offset by 32, so 255 - 32 = 223 is the largest
// coordinate it can express; programs that need more ask for the SGR form.
constexpr std::int64_t maxX10Coordinate = 223;
constexpr std::int64_t x10Offset = 32;
// Motion reports add 32 to the button code; 3 is the protocol's "no button".
constexpr std::int64_t motionFlag = 32;
constexpr std::int64_t noButton = 3;

struct ReportCode {
    std::int64_t code;
    char final;
};

using Mode = TerminalScreen::MouseTracking;
using Kind = TerminalScreen::MouseEvent::Kind;

// Which events each mode lets through, and the code each one is reported with (before the
// modifier bits).
std::optional<ReportCode> reportCode(Mode mode,
                                     bool sgr,
                                     TerminalScreen::MouseEvent event,
                                     int& modifiers) {
    switch (event.kind) {
        case Kind::press:
            if (!event.code) return std::nullopt;
            // X10 compatibility mode reports bare button presses: no modifiers, no releases.
            if (mode == Mode::x10) modifiers = 0;
            return ReportCode{*event.code, 'M'};
        case Kind::release:
            if (mode == Mode::x10 || !event.code) return std::nullopt;
            // The X10 form cannot say which button went up; the SGR form names it and marks the
            // release with its final 'm'.
            return ReportCode{sgr ? *event.code : noButton, 'm'};
        case Kind::moved:
            if (mode == Mode::x10 || mode == Mode::button) return std::nullopt;
            if (event.code) return ReportCode{*event.code + motionFlag, 'M'};
            if (mode != Mode::motion) return std::nullopt;
            return ReportCode{motionFlag + noButton, 'M'};
        case Kind::wheel:
            if (mode == Mode::x10 || !event.code) return std::nullopt;
            return ReportCode{*event.code, 'M'};
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> TerminalScreen::mouseReport(MouseEvent event,
                                                       std::int64_t row,
                                                       std::int64_t column,
                                                       int modifiers) const {
    if (!mouseTracking) return std::nullopt;
    std::optional<ReportCode> report = reportCode(*mouseTracking, sgrMouse, event, modifiers);
    if (!report) return std::nullopt;
    const std::int64_t code = report->code | modifiers;
    // Positions are 1-based on the wire; the caller passes visible-grid cells, clamped here to the
    // grid so a stale position after a resize still names a real cell.
    const std::int64_t x =
        std::clamp<std::int64_t>(column, 0, std::max<std::int64_t>(columns - 1, 0)) + 1;
    const std::int64_t y =
        std::clamp<std::int64_t>(row, 0, std::max<std::int64_t>(rowCount() - 1, 0)) + 1;

    if (sgrMouse) {
        return "\x1b[<" + std::to_string(code) + ";" + std::to_string(x) + ";" + std::to_string(y) +
               report->final;
    }
    std::string bytes = "\x1b[M";
    bytes += static_cast<char>(x10Offset + code);
    bytes += static_cast<char>(x10Offset + std::min(x, maxX10Coordinate));
    bytes += static_cast<char>(x10Offset + std::min(y, maxX10Coordinate));
    return bytes;
}

}  // namespace plumvane
