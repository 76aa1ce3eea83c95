// What a terminal view implements so the renderer can relayout it after a font change, without
// render/ knowing the view class.
#pragma once

namespace plumvane {

class RendererClient {
public:
    // The cell size has changed: forget any sub-cell scroll remainder, recompute the grid from
    // the renderer's cellSize (forced, also when the grid size stays) and ask for a redraw.
    virtual void fontDidChange() = 0;

protected:
    ~RendererClient() = default;
};

}  // namespace plumvane
