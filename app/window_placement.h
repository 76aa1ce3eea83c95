// Where terminal windows open: the position stored under "lastWindowTopLeft" and the cascade
// that steps each further window down and to the right. Pure functions over rectangles, so the
// rules are tested without a screen.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QVariant>
#include <optional>
#include <vector>

namespace plumvane {

// The settings value for a window frame whose top-left corner is at `topLeft`.
QVariant storedTopLeft(QPoint topLeft);

// The stored top-left corner, when it is exactly two finite numbers and the 1 x 1 rectangle at
// that point lies on one of `screens` (their available areas); none otherwise. The settings
// file keeps no types, so numbers may come back as text and are parsed here.
std::optional<QPoint> restoredTopLeft(const QVariant& stored, const std::vector<QRect>& screens);

struct CascadeStep {
    QPoint topLeft;  // where this window goes
    QPoint next;     // where the next free-standing window cascades from
};

// One cascade step for a window with frame size `frame` starting at `start`. The window keeps
// `start` when that lies on `screen`, and goes to the screen's top-left corner otherwise. The
// next point is one step down and to the right, and goes back to the screen's corner on the axis
// where a window of this size would no longer fit.
CascadeStep cascade(QPoint start, QSize frame, const QRect& screen);

// The area of `screens` that holds `point`, else the first one, else none.
std::optional<QRect> screenFor(QPoint point, const std::vector<QRect>& screens);

}  // namespace plumvane
