// Mouse helpers: modifier bits, button and wheel codes, trackpad quantisation, click counting.
#include "view/mouse_input.h"

#include <gtest/gtest.h>

namespace plumvane {
namespace {

TEST(MouseInput, ModifierBitsAndButtonCodes) {
    EXPECT_EQ(mouseModifiers(Qt::NoModifier), 0);
    EXPECT_EQ(mouseModifiers(Qt::ShiftModifier), 4);
    EXPECT_EQ(mouseModifiers(Qt::AltModifier), 8);
    EXPECT_EQ(mouseModifiers(Qt::ControlModifier), 16);
    EXPECT_EQ(mouseModifiers(Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier |
                             Qt::MetaModifier | Qt::KeypadModifier),
              28);
    EXPECT_EQ(buttonCode(Qt::LeftButton), 0);
    EXPECT_EQ(buttonCode(Qt::MiddleButton), 1);
    EXPECT_EQ(buttonCode(Qt::RightButton), 2);
    EXPECT_EQ(buttonCode(Qt::BackButton), std::nullopt);
    EXPECT_EQ(buttonCode(Qt::NoButton), std::nullopt);
}

TEST(MouseInput, WheelMouseCodes) {
    struct {
        double dx, dy;
        std::optional<std::int64_t> code;
    } cases[] = {
        {0, 120, wheelUp},      {0, -120, wheelDown}, {120, 0, wheelLeft},
        {-120, 0, wheelRight},  {120, 120, wheelUp},  // a tie reports vertical
        {-120, 60, wheelRight}, {0, 0, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wheelMouseCode(c.dx, c.dy), c.code) << c.dx << "," << c.dy;
}

TEST(MouseInput, WheelNotchesAddUpFineResolutionWheels) {
    // A classic wheel: one report per notch, none for an empty event.
    WheelNotches one = wheelNotches({}, 0, -120);
    EXPECT_EQ(one.code, wheelDown);
    EXPECT_EQ(one.count, 1);
    EXPECT_EQ(wheelNotches({}, 0, 0).count, 0);
    EXPECT_EQ(wheelNotches({}, 240, 0).count, 2);
    // A fine wheel in eighths of a notch: the eighth event completes it.
    ScrollAmount remainder;
    int reports = 0;
    for (int i = 0; i < 8; ++i) {
        WheelNotches n = wheelNotches(remainder, 0, 15);
        remainder = n.remainder;
        if (n.count) {
            EXPECT_EQ(n.code, wheelUp);
            reports += static_cast<int>(n.count);
        }
    }
    EXPECT_EQ(reports, 1);
    // A change of axis drops what the other axis had gathered.
    WheelNotches turned = wheelNotches({0, 100}, 60, 0);
    EXPECT_EQ(turned.count, 0);
    EXPECT_EQ(turned.remainder, (ScrollAmount{60, 0}));
}

constexpr ScrollAmount cell{10, 20};

TEST(MouseInput, TrackpadGestureOfFractionalCells) {
    // 0.4 of a cell height per event: nothing, nothing, then one step on the third event.
    ScrollAmount remainder;
    std::int64_t steps[3];
    for (int i = 0; i < 3; ++i) {
        TrackpadSteps s = trackpadSteps(remainder, 0, 8, cell, i == 0, false);
        steps[i] = s.vertical;
        remainder = s.remainder;
        EXPECT_EQ(s.horizontal, 0);
    }
    EXPECT_EQ(steps[0], 0);
    EXPECT_EQ(steps[1], 0);
    EXPECT_EQ(steps[2], 1);
    EXPECT_DOUBLE_EQ(remainder.height, 4);
    // The gesture ends: the remainder is dropped.
    TrackpadSteps last = trackpadSteps(remainder, 0, 8, cell, false, true);
    EXPECT_EQ(last.vertical, 0);
    EXPECT_EQ(last.remainder, ScrollAmount{});
}

TEST(MouseInput, TrackpadStepsBothWaysAndResetAtBegin) {
    TrackpadSteps fast = trackpadSteps({}, -35, -65, cell, false, false);
    EXPECT_EQ(fast.vertical, -3);  // truncated toward zero
    EXPECT_EQ(fast.horizontal, -3);
    EXPECT_DOUBLE_EQ(fast.remainder.height, -5);
    EXPECT_DOUBLE_EQ(fast.remainder.width, -5);
    // A new gesture forgets what the last one left over.
    TrackpadSteps fresh = trackpadSteps({9, 19}, 1, 1, cell, true, false);
    EXPECT_EQ(fresh.vertical, 0);
    EXPECT_EQ(fresh.horizontal, 0);
    // Carried over within a gesture, the same remainder completes a cell.
    TrackpadSteps carried = trackpadSteps({9, 19}, 1, 1, cell, false, false);
    EXPECT_EQ(carried.vertical, 1);
    EXPECT_EQ(carried.horizontal, 1);
    // An absurd delta is no movement, not undefined behaviour.
    TrackpadSteps absurd = trackpadSteps({}, 0, 1e300, cell, false, false);
    EXPECT_EQ(absurd.vertical, 0);
}

TEST(ClickCounter, CountsRunsOfOneButtonWithinTimeAndDistance) {
    ClickCounter counter(400, 5);
    EXPECT_EQ(counter.press(Qt::LeftButton, 10, 10, 1000), 1);
    EXPECT_EQ(counter.press(Qt::LeftButton, 12, 10, 1200), 2);
    EXPECT_EQ(counter.press(Qt::LeftButton, 13, 11, 1500), 3);
    EXPECT_EQ(counter.press(Qt::LeftButton, 13, 11, 1800), 4);
    EXPECT_EQ(counter.press(Qt::LeftButton, 13, 11, 2300), 1);   // too slow
    EXPECT_EQ(counter.press(Qt::LeftButton, 30, 11, 2400), 1);   // too far
    EXPECT_EQ(counter.press(Qt::RightButton, 30, 11, 2500), 1);  // another button
    EXPECT_EQ(counter.press(Qt::LeftButton, 30, 11, 2600), 1);
    counter.reset();
    EXPECT_EQ(counter.press(Qt::LeftButton, 30, 11, 2700), 1);
    // Drift is measured from the first click of the run.
    EXPECT_EQ(counter.press(Qt::LeftButton, 34, 11, 2800), 2);
    EXPECT_EQ(counter.press(Qt::LeftButton, 38, 11, 2900), 1);
}

}  // namespace
}  // namespace plumvane
