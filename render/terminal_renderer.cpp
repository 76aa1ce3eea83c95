#include "render/terminal_renderer.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include "render/gl_program.h"
#include "render/renderer_client.h"
#include "render/shader_source.h"

namespace plumvane {

namespace {

// Makes `context` current for the lifetime of the guard and restores whatever was current.
class CurrentContext {
public:
    CurrentContext(QOpenGLContext* context, QSurface* surface)
        : previous_(QOpenGLContext::currentContext()),
          previousSurface_(previous_ ? previous_->surface() : nullptr),
          ok_(context->makeCurrent(surface)) {}
    ~CurrentContext() {
        if (previous_ && previousSurface_)
            previous_->makeCurrent(previousSurface_);
        else if (auto* current = QOpenGLContext::currentContext())
            current->doneCurrent();
    }
    CurrentContext(const CurrentContext&) = delete;
    CurrentContext& operator=(const CurrentContext&) = delete;
    bool ok() const { return ok_; }

private:
    QOpenGLContext* previous_;
    QSurface* previousSurface_;
    bool ok_;
};

// Errors left by other code in a shared context must not be taken for ours. Bounded, because a
// lost context can report an error forever.
void clearErrors(QOpenGLExtraFunctions& gl) {
    for (int i = 0; i < 16 && gl.glGetError() != GL_NO_ERROR; ++i) {
    }
}

// Replaces the whole store of a texture buffer (a frame still in flight keeps the old one).
bool uploadTextureBuffer(QOpenGLExtraFunctions& gl,
                         GLuint buffer,
                         GLuint texture,
                         GLenum format,
                         const void* data,
                         std::size_t bytes,
                         GLenum usage) {
    clearErrors(gl);
    gl.glBindBuffer(GL_TEXTURE_BUFFER, buffer);
    gl.glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(bytes), data, usage);
    gl.glBindBuffer(GL_TEXTURE_BUFFER, 0);
    gl.glBindTexture(GL_TEXTURE_BUFFER, texture);
    gl.glTexBuffer(GL_TEXTURE_BUFFER, format, buffer);
    gl.glBindTexture(GL_TEXTURE_BUFFER, 0);
    return gl.glGetError() == GL_NO_ERROR;
}

QSurfaceFormat requestedFormat() {
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setRenderableType(QSurfaceFormat::OpenGL);
    if (format.version() < qMakePair(3, 3)) format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    return format;
}

}  // namespace

TerminalRenderer::TerminalRenderer(const QFont& font)
    : cellSize_(cellMetrics(font)), launchFont_(font), font_(font) {}

TerminalRenderer::Result TerminalRenderer::create(const QFont& font) {
    std::shared_ptr<TerminalRenderer> renderer(new TerminalRenderer(font));
    if (auto error = renderer->initialize()) return RendererError{*error};
    return renderer;
}

std::optional<QString> TerminalRenderer::initialize() {
    // Qt makes one context for sharing (AA_ShareOpenGLContexts) before the first window, and
    // every view's context shares with it: the renderer keeps its objects there instead of
    // paying for a context of its own (its creation is a visible part of start-up on a
    // software rasteriser). A process that never asked for sharing gets a context of ours.
    device_ = QOpenGLContext::globalShareContext();
    if (!device_ || !device_->isValid()) {
        ownDevice_ = std::make_unique<QOpenGLContext>();
        ownDevice_->setFormat(requestedFormat());
        if (!ownDevice_->create()) return QStringLiteral("Could not create an OpenGL context");
        device_ = ownDevice_.get();
    }
    QSurfaceFormat format = device_->format();
    if (format.renderableType() != QSurfaceFormat::OpenGL || format.version() < qMakePair(3, 3))
        return QStringLiteral("OpenGL 3.3 is required; the driver offers %1 %2.%3")
            .arg(format.renderableType() == QSurfaceFormat::OpenGLES ? "OpenGL ES" : "OpenGL")
            .arg(format.majorVersion())
            .arg(format.minorVersion());
    surface_ = std::make_unique<QOffscreenSurface>();
    surface_->setFormat(format);
    surface_->create();
    CurrentContext current(device_, surface_.get());
    if (!current.ok()) return QStringLiteral("Could not make the OpenGL context current");

    QOpenGLExtraFunctions& gl = *device_->extraFunctions();
    glVersion_ =
        QStringLiteral("%1, %2").arg(reinterpret_cast<const char*>(gl.glGetString(GL_VERSION)),
                                     reinterpret_cast<const char*>(gl.glGetString(GL_RENDERER)));
    auto program = loadProgram(gl, vertexShaderSource(), fragmentShaderSource());
    if (auto* error = std::get_if<QString>(&program)) return *error;
    program_ = std::move(std::get<std::unique_ptr<QOpenGLShaderProgram>>(program));
    pipeline_.program = program_->programId();
    pipeline_.cellsLocation = gl.glGetUniformLocation(pipeline_.program, "cells");
    pipeline_.atlasLocation = gl.glGetUniformLocation(pipeline_.program, "atlas");
    pipeline_.gridLocation = gl.glGetUniformLocation(pipeline_.program, "grid");
    gl.glGetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &pipeline_.maxTexels);
    gl.glGenBuffers(1, &pipeline_.cellBuffer);
    gl.glGenBuffers(1, &pipeline_.atlasBuffer);
    gl.glGenTextures(1, &pipeline_.cellTexture);
    gl.glGenTextures(1, &pipeline_.atlasTexture);
    if (pipeline_.maxTexels <= 0 || !pipeline_.cellBuffer || !pipeline_.atlasBuffer ||
        !pipeline_.cellTexture || !pipeline_.atlasTexture)
        return QStringLiteral("Could not create the OpenGL texture buffers");
    // A finished program and buffers must be visible to the views' contexts before they draw.
    gl.glFlush();
    return std::nullopt;
}

TerminalRenderer::~TerminalRenderer() {
    // The shared context goes with the application; when it is gone, so are the objects.
    if (!device_ || !surface_ || !device_->isValid()) return;
    CurrentContext current(device_, surface_.get());
    if (!current.ok()) return;
    QOpenGLExtraFunctions& gl = *device_->extraFunctions();
    program_.reset();
    GLuint buffers[] = {pipeline_.cellBuffer, pipeline_.atlasBuffer};
    GLuint textures[] = {pipeline_.cellTexture, pipeline_.atlasTexture};
    gl.glDeleteBuffers(2, buffers);
    gl.glDeleteTextures(2, textures);
}

// ---- Font and cells ----

void TerminalRenderer::setFont(const QFont& font) {
    if (font.pointSizeF() == font_.pointSizeF()) return;
    font_ = font;
    cellSize_ = cellMetrics(font_);
    glyphAtlas_.invalidate();
    // A copy: a view's relayout may create or destroy views.
    for (QObject* terminal : terminals())
        if (auto* client = dynamic_cast<RendererClient*>(terminal)) client->fontDidChange();
}

void TerminalRenderer::adjustFontSize(int step) {
    double size = font_.pointSizeF() + step;
    if (size < 1 || size > 128) return;
    QFont font = font_;
    font.setPointSizeF(size);
    setFont(font);
}

void TerminalRenderer::resetFontSize() { setFont(launchFont_); }

void TerminalRenderer::addTerminal(QObject* terminal) {
    std::erase_if(terminals_, [](const QPointer<QObject>& p) { return p.isNull(); });
    for (const auto& p : terminals_)
        if (p == terminal) return;
    terminals_.emplace_back(terminal);
}

std::vector<QObject*> TerminalRenderer::terminals() const {
    std::vector<QObject*> live;
    for (const auto& p : terminals_)
        if (p) live.push_back(p.data());
    return live;
}

// ---- Atlas ----

bool TerminalRenderer::prepareAtlas(double scale) {
    return glyphAtlas_.prepareAtlas(scale, font_, cellSize_);
}

bool TerminalRenderer::uploadAtlas() {
    if (hasAtlas()) return true;
    auto* context = QOpenGLContext::currentContext();
    if (!context || !QOpenGLContext::areSharing(context, device_)) return false;
    const auto& coverage = glyphAtlas_.coverage();
    if (coverage.empty() || coverage.size() > static_cast<std::size_t>(pipeline_.maxTexels))
        return false;
    if (!uploadTextureBuffer(*context->extraFunctions(), pipeline_.atlasBuffer,
                             pipeline_.atlasTexture, GL_R8UI, coverage.data(), coverage.size(),
                             GL_STATIC_DRAW)) {
        atlas_.reset();
        return false;
    }
    atlas_ = glyphAtlas_.revision();
    return true;
}

// ---- Drawing ----

bool TerminalRenderer::draw(const TerminalScreen& screen,
                            std::int64_t scrollOffset,
                            const std::optional<Selection>& selection,
                            double scale,
                            SelectionColors colors,
                            QSize pixelSize) {
    auto* context = QOpenGLContext::currentContext();
    if (!context || !QOpenGLContext::areSharing(context, device_) || pixelSize.isEmpty())
        return false;
    if (!prepareAtlas(scale)) return false;
    if (!composeFrame(screen, scrollOffset, selection, colors, glyphAtlas_, pipeline_.maxTexels,
                      frame_))
        return false;
    if (!uploadAtlas()) return false;
    QOpenGLExtraFunctions& gl = *context->extraFunctions();
    if (!uploadRecords(gl)) return false;
    encode(gl, pixelSize);
    return true;
}

bool TerminalRenderer::uploadRecords(QOpenGLExtraFunctions& gl) {
    return uploadTextureBuffer(gl, pipeline_.cellBuffer, pipeline_.cellTexture, GL_RGBA32UI,
                               frame_.records.data(), frame_.records.size() * sizeof(CellRecord),
                               GL_STREAM_DRAW);
}

void TerminalRenderer::encode(QOpenGLExtraFunctions& gl, QSize pixelSize) {
    gl.glViewport(0, 0, pixelSize.width(), pixelSize.height());
    // Every pixel is written by the one triangle; state another painter left must not touch it.
    const GLenum capabilities[] = {GL_BLEND,        GL_DEPTH_TEST, GL_STENCIL_TEST,
                                   GL_SCISSOR_TEST, GL_CULL_FACE,  GL_FRAMEBUFFER_SRGB};
    for (GLenum capability : capabilities) gl.glDisable(capability);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glUseProgram(pipeline_.program);
    gl.glActiveTexture(GL_TEXTURE0 + cellRecordsUnit);
    gl.glBindTexture(GL_TEXTURE_BUFFER, pipeline_.cellTexture);
    gl.glActiveTexture(GL_TEXTURE0 + atlasUnit);
    gl.glBindTexture(GL_TEXTURE_BUFFER, pipeline_.atlasTexture);
    gl.glUniform1i(pipeline_.cellsLocation, cellRecordsUnit);
    gl.glUniform1i(pipeline_.atlasLocation, atlasUnit);
    const GridUniform& grid = frame_.grid;
    gl.glUniform4ui(pipeline_.gridLocation, grid.columns, grid.rows, grid.glyphWidth,
                    grid.glyphHeight);
    // Vertex array objects are not shared between contexts, so each frame brings its own; the
    // triangle's corners come from gl_VertexID.
    GLuint vertexArray = 0;
    gl.glGenVertexArrays(1, &vertexArray);
    gl.glBindVertexArray(vertexArray);
    gl.glDrawArrays(GL_TRIANGLES, 0, 3);
    gl.glBindVertexArray(0);
    gl.glDeleteVertexArrays(1, &vertexArray);
    gl.glBindTexture(GL_TEXTURE_BUFFER, 0);
    gl.glActiveTexture(GL_TEXTURE0 + cellRecordsUnit);
    gl.glBindTexture(GL_TEXTURE_BUFFER, 0);
    gl.glUseProgram(0);
}

}  // namespace plumvane
