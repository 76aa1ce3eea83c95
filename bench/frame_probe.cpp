/*
 * Polls an X server to tell whether a process has painted its window, by reading pixels back from
 * the screen. Opening the probe makes a connection that it owns until destruction. Each look finds
 * the window by process id if none is remembered, checks that it is still viewable, then counts
 * background pixels along one line. A remembered window that has gone or been unmapped is dropped,
 * so the next look searches again.
 */
#include "bench/frame_probe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace plumvane {

namespace {

constexpr unsigned long terminalBackground = 0x1E1E1E;
// The share of the middle line that must be terminal: the rest is the scroll bar and any border.
constexpr double terminalShare = 0.8;

// A window that vanishes between two requests must not end the benchmark.
int ignoreErrors(::Display*, XErrorEvent*) { return 0; }

std::optional<pid_t> windowPid(::Display* display, Window window, Atom pidAtom) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) != Success)
        return std::nullopt;
    std::optional<pid_t> pid;
    // Xlib returns format 32 data as unsigned longs, even where a long has 64 bits, hence the cast
    // below.
    if (data && type == XA_CARDINAL && format == 32 && count == 1)
        pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return pid;
}

}  // namespace

std::unique_ptr<FrameProbe> FrameProbe::open() {
    ::Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    // The handler applies to the whole process and replaces Xlib's default, which exits on a
    // protocol error.
    XSetErrorHandler(ignoreErrors);
    return std::unique_ptr<FrameProbe>(new FrameProbe(display));
}

FrameProbe::~FrameProbe() { XCloseDisplay(display_); }

std::optional<unsigned long> FrameProbe::findWindow(pid_t pid) {
    const Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", False);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // Lists direct children of the root only, so a window reparented into a window manager's frame
    // is not found.
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count))
        return std::nullopt;
    std::optional<unsigned long> found;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, children[i], &attributes)) continue;
        if (attributes.map_state != IsViewable || attributes.width < 100) continue;
        if (windowPid(display_, children[i], pidAtom) == pid) found = children[i];
    }
    if (children) XFree(children);
    return found;
}

bool FrameProbe::frameShown(pid_t pid) {
    if (!window_) window_ = findWindow(pid);
    if (!window_) return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, *window_, &attributes) ||
        attributes.map_state != IsViewable) {
        window_.reset();
        return false;
    }
    // Read from the root window: it always has contents, whatever state the window is in.
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display_, *window_, DefaultRootWindow(display_), 0, attributes.height / 2,
                          &x, &y, &child);
    // Yields null if the request fails, for example when part of the line lies off the screen;
    // that look then counts as not shown.
    XImage* line = XGetImage(display_, DefaultRootWindow(display_), x, y,
                             static_cast<unsigned int>(attributes.width), 1, AllPlanes, ZPixmap);
    if (!line) return false;
    int terminal = 0;
    for (int i = 0; i < attributes.width; ++i)
        if ((XGetPixel(line, i, 0) & 0xFFFFFF) == terminalBackground) ++terminal;
    XDestroyImage(line);
    // An 800 pixel wide window needs 640 matching pixels.
    return terminal >= terminalShare * attributes.width;
}

}  // namespace plumvane
