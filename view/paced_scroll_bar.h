// The history scroll bar, repainted with the terminal's frames. Its range and position change
// with nearly every chunk of output that scrolls, and any repaint of a widget recomposes the
// whole window (the terminal is an OpenGL widget, so the window is drawn through OpenGL):
// repainting the bar at each change would draw the window far more often than the terminal's
// own paced frames. A change only marks the bar; it is repainted when the terminal next draws.
#pragma once

#include <QScrollBar>
#include <functional>

namespace plumvane {

class PacedScrollBar : public QScrollBar {
public:
    // `requestFrame` asks the terminal for a frame (which will call frameWillDraw).
    PacedScrollBar(Qt::Orientation orientation, std::function<void()> requestFrame);

    // The terminal is about to draw a frame: a changed bar is repainted with it.
    void frameWillDraw();

protected:
    void sliderChange(SliderChange change) override;

private:
    std::function<void()> requestFrame_;
    bool changed_ = false;
};

}  // namespace plumvane
