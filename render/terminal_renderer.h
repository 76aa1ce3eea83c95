// TerminalRenderer: the one renderer every terminal view draws with. It owns the font, the cell
// metrics, the glyph atlas and the GL program, and draws a TerminalScreen with one full-screen
// triangle into whatever framebuffer is current. Frame order: render/README.md.
#pragma once

#include <QFont>
#include <QObject>
#include <QOpenGLExtraFunctions>
#include <QPointer>
#include <QSize>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "core/terminal_screen.h"
#include "render/cell_metrics.h"
#include "render/frame_composition.h"
#include "render/glyph_atlas.h"

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLShaderProgram;

namespace plumvane {

struct RendererError {
    QString description;
};

class TerminalRenderer {
public:
    using Result = std::variant<std::shared_ptr<TerminalRenderer>, RendererError>;

    // Needs a QGuiApplication (call configureOpenGL() before it). Builds the program and buffers
    // in Qt's global share context (or in a context of its own when there is none); fails with
    // a description (including the compiler's log) when any of that is impossible.
    static Result create(const QFont& font);
    ~TerminalRenderer();
    TerminalRenderer(const TerminalRenderer&) = delete;
    TerminalRenderer& operator=(const TerminalRenderer&) = delete;

    // ---- Font and cells ----
    CellSize cellSize() const { return cellSize_; }
    const QFont& font() const { return font_; }
    const QFont& launchFont() const { return launchFont_; }
    // Switches only when the point size differs; then re-measures the cells, rebuilds the atlas
    // at the next frame and calls fontDidChange on every live terminal.
    void setFont(const QFont& font);
    // One point up or down, within 1...128 points; nothing happens beyond the bounds.
    void adjustFontSize(int step);
    void resetFontSize();

    // ---- The weak set of views ----
    // `terminal` must also be a RendererClient; it drops out of the set when it is destroyed.
    void addTerminal(QObject* terminal);
    std::vector<QObject*> terminals() const;

    // ---- Atlas (called by draw; public for tests and tools) ----
    bool prepareAtlas(double scale);
    std::uint32_t glyphOffset(std::string_view text) { return glyphAtlas_.glyphOffset(text); }
    // Copies the whole coverage to the GPU when the copy there is missing or stale; false when
    // that fails (the frame is skipped; the next one tries again). Needs a current context.
    bool uploadAtlas();
    const GlyphAtlas& glyphAtlas() const { return glyphAtlas_; }
    // True when the GPU holds exactly the current coverage.
    bool hasAtlas() const { return atlas_ == glyphAtlas_.revision(); }

    // ---- Drawing ----
    // Draws `screen` scrolled back by `scrollOffset` rows into the current framebuffer of the
    // current context (which must share objects with this renderer's), `pixelSize` device
    // pixels large. `colors` are the view's selection colours. False when nothing was drawn
    // (no sharing context, no usable glyph size, a grid too large for the GPU, a failed upload).
    bool draw(const TerminalScreen& screen,
              std::int64_t scrollOffset,
              const std::optional<Selection>& selection,
              double scale,
              SelectionColors colors,
              QSize pixelSize);
    // The records and uniform of the last composed frame.
    const Frame& lastFrame() const { return frame_; }

    // The context holding the renderer's objects: contexts that draw with it share with it.
    QOpenGLContext* device() const { return device_; }
    // GL_VERSION and GL_RENDERER of that context, for logs and reports.
    const QString& glVersion() const { return glVersion_; }

private:
    struct GlObjects {
        GLuint program = 0;
        GLint cellsLocation = -1;
        GLint atlasLocation = -1;
        GLint gridLocation = -1;
        GLuint cellBuffer = 0;
        GLuint cellTexture = 0;
        GLuint atlasBuffer = 0;
        GLuint atlasTexture = 0;
        GLint maxTexels = 0;  // GL_MAX_TEXTURE_BUFFER_SIZE
    };

    explicit TerminalRenderer(const QFont& font);
    std::optional<QString> initialize();
    bool uploadRecords(QOpenGLExtraFunctions& gl);
    void encode(QOpenGLExtraFunctions& gl, QSize pixelSize);

    QPointer<QOpenGLContext> device_;
    std::unique_ptr<QOpenGLContext> ownDevice_;  // only without Qt's share context
    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLShaderProgram> program_;
    GlObjects pipeline_;
    CellSize cellSize_;
    std::vector<QPointer<QObject>> terminals_;
    QFont launchFont_;
    QFont font_;
    GlyphAtlas glyphAtlas_;  // glyphScale, glyphSize, glyphs, coverage
    // The atlas revision the GPU copy holds; absent or stale means it must be uploaded.
    std::optional<std::uint64_t> atlas_;
    Frame frame_;
    QString glVersion_;
};

}  // namespace plumvane
