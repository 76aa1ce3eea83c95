// Watching an X display for a program's first drawn terminal frame, from outside the program:
// its top-level window is found by _NET_WM_PID, and a frame counts as drawn once the window's
// middle scan line shows the terminal's background colour (a blank terminal, the margin
// included, is 0x1E1E1E; nothing else in the window has that colour).
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>

struct _XDisplay;  // Xlib's Display, kept out of this header

namespace plumvane {

class FrameProbe {
public:
    // None when no X display can be opened.
    static std::unique_ptr<FrameProbe> open();
    ~FrameProbe();

    // One look: true once `pid`'s window is mapped and shows a terminal frame.
    bool frameShown(pid_t pid);

private:
    explicit FrameProbe(_XDisplay* display) : display_(display) {}
    std::optional<unsigned long> findWindow(pid_t pid);

    _XDisplay* display_;
    std::optional<unsigned long> window_;
};

}  // namespace plumvane
