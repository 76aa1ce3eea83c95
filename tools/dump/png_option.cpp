/*
 * Draws the final screen into an offscreen OpenGL frame and saves it as a PNG. The option
 * functions only check their values and store them in one static request, so their order does not
 * matter and a repeated option replaces the earlier value. writeRequestedPng does the work once
 * the operations are done: it starts the GUI application, loads the configuration, creates the
 * renderer and then a frame of the chosen size, draws, reads the pixels back and saves them. The
 * first failure is returned as a message.
 */
#include "tools/dump/png_option.h"

#include <QGuiApplication>
#include <QImage>
#include <QSettings>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "app/config.h"
#include "render/gl_setup.h"
#include "render/offscreen_frame.h"
#include "render/terminal_renderer.h"

namespace plumvane {

namespace {

// What the drawing options asked for. The driver parses one command line per process, so the
// options fill this one request and writeRequestedPng reads it after the operations.
struct PngRequest {
    std::optional<std::string> path;
    std::optional<std::pair<std::int64_t, std::int64_t>> logicalSize;
    double scale = 1;
    std::int64_t scrollOffset = 0;
    std::optional<Selection> selection;
};

// Distinct from the request() in history_options.cpp: both have internal linkage, so the names do
// not clash.
PngRequest& request() {
    static PngRequest png;
    return png;
}

// 16 is far beyond any display's scale factor and keeps the image size sane.
constexpr double maxScale = 16;

std::optional<std::string> renderError(const RendererError& error) {
    return "--png: " + error.description.toStdString();
}

QGuiApplication& guiApplication() {
    // Qt creates its global share context while the application object is constructed, so the
    // OpenGL setup has to come first.
    configureOpenGL();
    // Static because QGuiApplication keeps referring to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "plumvane-dump";
    static char* argv[] = {name, nullptr};
    // Never destroyed: the process ends right after the image is written, and tearing down the
    // global share context during static destruction crashes.
    static QGuiApplication* application = new QGuiApplication(argc, argv);
    return *application;
}

}  // namespace

std::optional<std::string> pngOption(std::string_view value, DumpPlan&) {
    if (value.empty()) return "--png needs a file name";
    request().path = std::string(value);
    return std::nullopt;
}

std::optional<std::string> pngSizeOption(std::string_view value, DumpPlan&) {
    auto size = readSize(value);
    if (!size) return "--png-size takes WxH, both 1...65535";
    request().logicalSize = size;
    return std::nullopt;
}

std::optional<std::string> scaleOption(std::string_view value, DumpPlan&) {
    double scale = 0;
    const char* end = value.data() + value.size();
    const auto [ptr, ec] = std::from_chars(value.data(), end, scale);
    // The range test is negated as a whole so that nan, which from_chars can parse, fails too:
    // each comparison with it is false.
    if (value.empty() || ec != std::errc() || ptr != end || !(scale > 0 && scale <= maxScale))
        return "--scale takes a number above 0 and at most 16";
    request().scale = scale;
    return std::nullopt;
}

std::optional<std::string> scrollOption(std::string_view value, DumpPlan&) {
    auto offset = readInteger(value);
    if (!offset || *offset < 0) return "--scroll takes a row count >= 0";
    request().scrollOffset = *offset;
    return std::nullopt;
}

std::optional<std::string> selectOption(std::string_view value, DumpPlan&) {
    const auto range = readRange(value);
    // readRange lets negative numbers through for the queries, but a drawn selection may not have
    // them.
    const auto inside = [](Position p) { return p.row >= 0 && p.column >= 0; };
    if (!range || !inside(range->first) || !inside(range->second))
        return "--select takes R1,C1-R2,C2 (absolute rows, all >= 0)";
    const auto [from, to] = *range;
    request().selection = Selection{std::min(from, to), std::max(from, to)};
    return std::nullopt;
}

std::optional<std::string> writeRequestedPng(DumpContext& context) {
    const PngRequest& png = request();
    // Without --png the other drawing options have no effect, and no display is needed.
    if (!png.path) return std::nullopt;
    // Checked first because QGuiApplication aborts the process when it finds no usable platform,
    // and the caller would then get no message to print.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return "--png needs a display for OpenGL; without one run it under xvfb-run -a";
    guiApplication();
    QSettings settings(QStringLiteral("plumvane"), QStringLiteral("plumvane"));
    const Config config = loadConfig(processEnvironment(), settings);
    auto created = TerminalRenderer::create(config.font);
    if (auto* error = std::get_if<RendererError>(&created)) return renderError(*error);
    auto& renderer = *std::get<std::shared_ptr<TerminalRenderer>>(created);

    const TerminalScreen& screen = context.screen;
    QSize size;
    if (png.logicalSize) {
        // The requested size is in logical pixels: 800x600 at scale 1.5 makes an image of
        // 1200x900.
        size = QSize(static_cast<int>(std::lround(png.logicalSize->first * png.scale)),
                     static_cast<int>(std::lround(png.logicalSize->second * png.scale)));
    } else {
        auto glyph = glyphPixelSize(renderer.cellSize(), png.scale);
        if (!glyph) return "--png: the cell has no pixel size at this scale";
        // With a cell of 9 by 18 pixels, 80 columns make 720 and 24 rows make 432. The limit is
        // tested on the 64-bit values, before they are narrowed to int.
        const std::int64_t width = screen.columns * glyph->width;
        const std::int64_t height = screen.rowCount() * glyph->height;
        if (width > 32767 || height > 32767)
            return "--png: the image would be larger than 32767 pixels a side; use --png-size";
        size = QSize(static_cast<int>(width), static_cast<int>(height));
    }
    auto target = OffscreenFrame::create(renderer, size);
    if (auto* error = std::get_if<RendererError>(&target)) return renderError(*error);
    auto& frame = *std::get<std::unique_ptr<OffscreenFrame>>(target);
    // The platform's selection colours would make the image depend on the desktop theme; the
    // fallbacks keep it reproducible.
    if (!frame.makeCurrent() ||
        !renderer.draw(screen, png.scrollOffset, png.selection, png.scale, {}, size))
        return "--png: the renderer drew nothing (no usable OpenGL frame at this size)";
    QImage image = frame.readPixels();
    // The format is named, so the file's extension does not decide it.
    if (image.isNull() || !image.save(QString::fromStdString(*png.path), "PNG"))
        return "--png: cannot write " + *png.path;
    return std::nullopt;
}

}  // namespace plumvane
