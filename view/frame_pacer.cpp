#include "view/frame_pacer.h"

#include <algorithm>
#include <cmath>

namespace plumvane {

FramePacer::FramePacer(std::function<void()> draw) : draw_(std::move(draw)) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { draw_(); });
}

qint64 FramePacer::intervalMs(double refreshRate) const {
    // A screen that reports no rate is taken to refresh 60 times a second.
    const double refreshMs = 1000.0 / (refreshRate > 1 ? refreshRate : 60.0);
    const double costMs = static_cast<double>(lastCostNs_) / 1e6;
    const double interval = std::max(refreshMs, costMs / drawingShare);
    return std::min(static_cast<qint64>(std::ceil(interval)), longestIntervalMs);
}

void FramePacer::request(double refreshRate) {
    if (timer_.isActive()) return;
    const qint64 wait = lastStart_.isValid() ? intervalMs(refreshRate) - lastStart_.elapsed() : 0;
    if (wait <= 0)
        draw_();
    else
        timer_.start(static_cast<int>(wait));
}

void FramePacer::frameStarted() {
    lastStart_.start();
    drawing_ = true;
}

// The window also swaps buffers when only other widgets in it changed; those swaps are not
// this view's frames.
void FramePacer::frameFinished() {
    if (!drawing_) return;
    drawing_ = false;
    lastCostNs_ = lastStart_.nsecsElapsed();
}

}  // namespace plumvane
