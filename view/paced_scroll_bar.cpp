#include "view/paced_scroll_bar.h"

namespace plumvane {

PacedScrollBar::PacedScrollBar(Qt::Orientation orientation, std::function<void()> requestFrame)
    : QScrollBar(orientation), requestFrame_(std::move(requestFrame)) {}

void PacedScrollBar::sliderChange(SliderChange) {
    changed_ = true;
    requestFrame_();
}

void PacedScrollBar::frameWillDraw() {
    if (!changed_) return;
    changed_ = false;
    // What the bar itself does on a change (its repaint), now that a frame is drawn anyway.
    QScrollBar::sliderChange(SliderValueChange);
}

}  // namespace plumvane
