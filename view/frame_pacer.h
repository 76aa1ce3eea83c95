// FramePacer: when a terminal view draws. A frame that is asked for is drawn at once if the last
// one is far enough in the past, else once, when that time comes. Far enough is one display
// refresh, or more while frames are expensive: with a software rasteriser a frame can block the
// main thread for milliseconds, and while output streams in, drawing must leave the thread to
// reading, or the pseudo-terminal fills up and the shell waits.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <functional>

namespace plumvane {

class FramePacer {
public:
    // At most this share of the time goes to drawing while frames are asked for back to back:
    // small, because while output streams every moment drawing takes is a moment the shell
    // waits on a full pseudo-terminal. With 2 ms frames that is still 20 frames a second.
    static constexpr double drawingShare = 1.0 / 25;
    // However expensive frames are, a streaming terminal still shows progress four times a second.
    static constexpr qint64 longestIntervalMs = 250;

    // `draw` asks the widget for a frame (its update()).
    explicit FramePacer(std::function<void()> draw);

    // A frame is wanted: drawn now, or scheduled for when pacing allows (once, however often
    // this is called meanwhile).
    void request(double refreshRate);
    // Whether a frame is already scheduled, which every further request would only confirm.
    bool scheduled() const { return timer_.isActive(); }
    // Bracket the drawing of a frame, from its start to the end of its buffer swap.
    void frameStarted();
    void frameFinished();

    // How long after the last frame's start the next may begin, in milliseconds.
    qint64 intervalMs(double refreshRate) const;

private:
    std::function<void()> draw_;
    QTimer timer_;
    QElapsedTimer lastStart_;
    qint64 lastCostNs_ = 0;
    bool drawing_ = false;  // between frameStarted and the swap that ends that frame
};

}  // namespace plumvane
