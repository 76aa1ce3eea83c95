// The pure parts of mouse handling: report modifier bits, button codes, wheel codes, the
// quantisation of precise (trackpad) scrolling into whole wheel steps, and click counting.
#pragma once

#include <Qt>
#include <cstdint>
#include <optional>

namespace plumvane {

// Report codes of the buttons: left 0, middle 1, right 2; other buttons are not reported.
std::optional<std::int64_t> buttonCode(Qt::MouseButton button);

// Bits added to every report code: Shift 4, Alt 8, Ctrl 16.
int mouseModifiers(Qt::KeyboardModifiers modifiers);

// Wheel codes: 64 for a positive vertical delta (wheel up), 65 negative, 66 and 67 for positive
// and negative horizontal deltas.
inline constexpr std::int64_t wheelUp = 64, wheelDown = 65, wheelLeft = 66, wheelRight = 67;

// One step of a notched wheel: the dominant axis decides (vertical on a tie); none without any
// delta.
std::optional<std::int64_t> wheelMouseCode(double dx, double dy);

struct ScrollAmount {
    double width = 0;
    double height = 0;
    bool operator==(const ScrollAmount&) const = default;
};

// Qt measures wheels in eighths of a degree: one notch of an ordinary wheel is 120 units.
inline constexpr double wheelNotch = 120;

// The wheel steps of a notched (not precise) wheel event: `count` reports of `code` for the
// dominant axis. A classic wheel sends one notch per event; fine-resolution wheels send
// fractions of a notch, which add up in `remainder` (angle units) until a whole notch is reached.
struct WheelNotches {
    std::optional<std::int64_t> code;
    std::int64_t count = 0;
    ScrollAmount remainder;
};

WheelNotches wheelNotches(ScrollAmount remainder, double dx, double dy);

// Whole cells of trackpad travel: `vertical` steps of wheelUp (positive) or wheelDown
// (negative), then `horizontal` steps of wheelLeft or wheelRight; the part of a cell not yet
// travelled carries over to the next event of the gesture.
struct TrackpadSteps {
    std::int64_t vertical = 0;
    std::int64_t horizontal = 0;
    ScrollAmount remainder;
};

TrackpadSteps trackpadSteps(
    ScrollAmount remainder, double dx, double dy, ScrollAmount cellSize, bool began, bool ended);

// Counts clicks of one button that follow each other within the double-click interval and
// distance; Qt itself only reports doubles, and a third click arrives as a plain press.
class ClickCounter {
public:
    ClickCounter(int intervalMs, double maxDistance)
        : intervalMs_(intervalMs), maxDistance_(maxDistance) {}

    // The click count of this press: 1 for a fresh click, 2 for a double, 3 and more after that.
    int press(Qt::MouseButton button, double x, double y, std::uint64_t timestampMs);
    void reset() { count_ = 0; }

private:
    int intervalMs_;
    double maxDistance_;
    int count_ = 0;
    Qt::MouseButton button_ = Qt::NoButton;
    double x_ = 0, y_ = 0;
    std::uint64_t timestamp_ = 0;
};

}  // namespace plumvane
