// Mouse codes, trackpad quantisation and click counting.
#include "view/mouse_input.h"

#include <cmath>

namespace plumvane {

std::optional<std::int64_t> buttonCode(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton: return 0;
        case Qt::MiddleButton: return 1;
        case Qt::RightButton: return 2;
        default: return std::nullopt;
    }
}

int mouseModifiers(Qt::KeyboardModifiers modifiers) {
    int bits = 0;
    if (modifiers & Qt::ShiftModifier) bits |= 4;
    if (modifiers & Qt::AltModifier) bits |= 8;
    if (modifiers & Qt::ControlModifier) bits |= 16;
    return bits;
}

std::optional<std::int64_t> wheelMouseCode(double dx, double dy) {
    if (dx == 0 && dy == 0) return std::nullopt;
    if (std::abs(dx) <= std::abs(dy)) return dy > 0 ? wheelUp : wheelDown;
    return dx > 0 ? wheelLeft : wheelRight;
}

namespace {

// Whole cells in `travel`, truncated toward zero, and what is left of a cell. A quotient beyond
// the 64-bit range (an absurd delta) is treated as no movement rather than undefined behaviour.
std::int64_t wholeCells(double travel, double cell, double& left) {
    const double q = std::trunc(travel / cell);
    if (!std::isfinite(q) || std::abs(q) > 9.0e18) {
        left = 0;
        return 0;
    }
    left = travel - q * cell;
    return static_cast<std::int64_t>(q);
}

}  // namespace

WheelNotches wheelNotches(ScrollAmount remainder, double dx, double dy) {
    WheelNotches notches;
    const std::optional<std::int64_t> direction = wheelMouseCode(dx, dy);
    if (!direction) {
        notches.remainder = remainder;
        return notches;
    }
    // Only the dominant axis moves; what the other one had gathered is dropped.
    double left = 0;
    std::int64_t n = 0;
    if (*direction == wheelUp || *direction == wheelDown) {
        n = wholeCells(remainder.height + dy, wheelNotch, left);
        notches.remainder.height = left;
        if (n != 0) notches.code = n > 0 ? wheelUp : wheelDown;
    } else {
        n = wholeCells(remainder.width + dx, wheelNotch, left);
        notches.remainder.width = left;
        if (n != 0) notches.code = n > 0 ? wheelLeft : wheelRight;
    }
    notches.count = n < 0 ? -n : n;
    return notches;
}

TrackpadSteps trackpadSteps(
    ScrollAmount remainder, double dx, double dy, ScrollAmount cellSize, bool began, bool ended) {
    if (began) remainder = {};
    TrackpadSteps steps;
    steps.horizontal = wholeCells(remainder.width + dx, cellSize.width, steps.remainder.width);
    steps.vertical = wholeCells(remainder.height + dy, cellSize.height, steps.remainder.height);
    if (ended) steps.remainder = {};
    return steps;
}

int ClickCounter::press(Qt::MouseButton button, double x, double y, std::uint64_t timestampMs) {
    const bool continues = count_ > 0 && button == button_ && timestampMs >= timestamp_ &&
                           timestampMs - timestamp_ <= static_cast<std::uint64_t>(intervalMs_) &&
                           std::hypot(x - x_, y - y_) <= maxDistance_;
    count_ = continues ? count_ + 1 : 1;
    button_ = button;
    // The distance is measured from the first click of the run, so a slow drift of several
    // clicks cannot carry a triple click away from the word it started on.
    if (!continues) {
        x_ = x;
        y_ = y;
    }
    timestamp_ = timestampMs;
    return count_;
}

}  // namespace plumvane
