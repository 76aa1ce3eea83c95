/*
 * Gives drawing a framebuffer that no window shows and copies it back as an image. create builds
 * the context, the surface and the framebuffer in that order, since each step relies on the one
 * before; an early return destroys the partial frame through the destructor. Afterwards
 * makeCurrent has to precede drawing, while readPixels calls it itself.
 */
#include "render/offscreen_frame.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <cstring>
#include <vector>

namespace plumvane {

OffscreenFrame::Result OffscreenFrame::create(const TerminalRenderer& renderer, QSize pixelSize) {
    if (pixelSize.isEmpty()) return RendererError{QStringLiteral("The frame size is empty")};
    std::unique_ptr<OffscreenFrame> frame(new OffscreenFrame);
    frame->size_ = pixelSize;
    frame->context_ = std::make_unique<QOpenGLContext>();
    frame->context_->setFormat(renderer.device()->format());
    // Sharing must be set before create() to take effect; it lets this context use the renderer's
    // textures, buffers and programs.
    frame->context_->setShareContext(renderer.device());
    if (!frame->context_->create())
        return RendererError{QStringLiteral("Could not create an OpenGL context")};
    frame->surface_ = std::make_unique<QOffscreenSurface>();
    // Takes the format the context really got, which may differ from the one requested, so that
    // makeCurrent finds the two compatible.
    frame->surface_->setFormat(frame->context_->format());
    frame->surface_->create();
    if (!frame->context_->makeCurrent(frame->surface_.get()))
        return RendererError{QStringLiteral("Could not make the OpenGL context current")};
    QOpenGLFramebufferObjectFormat format;
    format.setInternalTextureFormat(GL_RGBA8);
    frame->framebuffer_ = std::make_unique<QOpenGLFramebufferObject>(pixelSize, format);
    if (!frame->framebuffer_->isValid())
        return RendererError{QStringLiteral("Could not create a %1x%2 framebuffer")
                                 .arg(pixelSize.width())
                                 .arg(pixelSize.height())};
    return frame;
}

// A frame abandoned halfway through create may lack a surface or a framebuffer; the null tests and
// resetting an empty pointer cover both.
OffscreenFrame::~OffscreenFrame() {
    // The framebuffer's objects are freed in its own context.
    if (context_ && surface_ && context_->makeCurrent(surface_.get())) {
        framebuffer_.reset();
        context_->doneCurrent();
    }
}

bool OffscreenFrame::makeCurrent() {
    return context_->makeCurrent(surface_.get()) && framebuffer_->bind();
}

QImage OffscreenFrame::readPixels() {
    if (!makeCurrent()) return {};
    QOpenGLExtraFunctions& gl = *context_->extraFunctions();
    const int width = size_.width();
    const int height = size_.height();
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    if (gl.glGetError() != GL_NO_ERROR) return {};
    QImage image(width, height, QImage::Format_RGB888);
    if (image.isNull()) return {};
    // GL's rows start at the bottom.
    for (int y = 0; y < height; ++y) {
        // For height 3, y = 0 reads GL row 2 and y = 2 reads row 0.
        const std::uint8_t* source =
            rgba.data() + static_cast<std::size_t>(height - 1 - y) * width * 4;
        // Fetched row by row because RGB888 lines are padded to 4 bytes: width 5 takes 16 bytes,
        // not 15.
        std::uint8_t* target = image.scanLine(y);
        for (int x = 0; x < width; ++x) std::memcpy(target + 3 * x, source + 4 * x, 3);
    }
    return image;
}

}  // namespace plumvane
