// A framebuffer without a window, for tools and tests: a context sharing the renderer's objects,
// an offscreen surface and an 8-bit RGBA framebuffer object, read back with glReadPixels.
#pragma once

#include <QImage>
#include <QSize>
#include <memory>
#include <variant>

#include "render/terminal_renderer.h"

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;

namespace plumvane {

class OffscreenFrame {
public:
    using Result = std::variant<std::unique_ptr<OffscreenFrame>, RendererError>;

    static Result create(const TerminalRenderer& renderer, QSize pixelSize);
    ~OffscreenFrame();
    OffscreenFrame(const OffscreenFrame&) = delete;
    OffscreenFrame& operator=(const OffscreenFrame&) = delete;

    QSize size() const { return size_; }
    // Makes the context current and binds the framebuffer: what draw() renders lands here.
    bool makeCurrent();
    // The framebuffer's pixels, top row first, as 8-bit RGB. Null when reading fails.
    QImage readPixels();

private:
    OffscreenFrame() = default;

    QSize size_;
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLFramebufferObject> framebuffer_;
};

}  // namespace plumvane
