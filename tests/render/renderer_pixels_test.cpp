// Real frames drawn by the GL program into an offscreen framebuffer and read back with
// glReadPixels: the values the shader writes, pixel by pixel.
#include <gtest/gtest.h>

#include <QImage>
#include <QOpenGLContext>
#include <cmath>
#include <functional>

#include "render/gl_program.h"
#include "render/offscreen_frame.h"
#include "render/palette.h"
#include "render/shader_source.h"
#include "render/terminal_renderer.h"
#include "tests/render/render_fixture.h"

namespace plumvane {
namespace {

// Drops the alpha byte, so that values compare directly with 0xRRGGBB colours.
std::uint32_t rgbAt(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

// Decodes one sRGB channel, 0 to 255, to linear light from 0 to 1.
double linear(std::uint32_t channel) {
    double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The inverse of linear(). The two thresholds mark the same point, as 0.04045 / 12.92 is about
// 0.0031308.
double encoded(double l) {
    return l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
}

// The pixel a coverage value gives between two colours: mixed in linear light, stored as sRGB.
std::uint32_t mixed(std::uint32_t background, std::uint32_t foreground, int ink) {
    std::uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        double b = linear((background >> shift) & 0xFF), f = linear((foreground >> shift) & 0xFF);
        // Half coverage is not half the stored value: white on black with ink 128 gives a linear
        // 0.502, which encodes to 188, where averaging the sRGB values would give 128. Ink 0 and
        // 255 return the background and the foreground.
        double value = encoded(b + (f - b) * (ink / 255.0)) * 255.0;
        out |= static_cast<std::uint32_t>(std::lround(value)) << shift;
    }
    return out;
}

class RendererPixels : public ::testing::Test {
protected:
    void SetUp() override {
        renderer = makeRenderer(testFont(12));
        ASSERT_TRUE(renderer);
        ASSERT_TRUE(renderer->prepareAtlas(1));
        // Taken at scale 1 and not updated later, so tests can work out image sizes and positions
        // before drawing and multiply by the scale themselves.
        glyph = renderer->glyphAtlas().glyphSize();
    }

    // Draws and reads back a frame of `size` device pixels (the grid's own size by default).
    QImage draw(const TerminalScreen& screen,
                std::int64_t scrollOffset = 0,
                const std::optional<Selection>& selection = std::nullopt,
                SelectionColors colors = {},
                double scale = 1,
                QSize size = {}) {
        if (size.isEmpty())
            size = QSize(static_cast<int>(std::lround(screen.columns * glyph.width * scale)),
                         static_cast<int>(std::lround(screen.rowCount() * glyph.height * scale)));
        // Each call renders into a new target, so no pixels carry over from an earlier frame,
        // while the renderer and its atlas stay the same.
        auto target = OffscreenFrame::create(*renderer, size);
        if (auto* error = std::get_if<RendererError>(&target)) {
            ADD_FAILURE() << error->description.toStdString();
            return {};
        }
        auto& frame = *std::get<std::unique_ptr<OffscreenFrame>>(target);
        // Must come before draw(), which needs a current context and returns false without one.
        EXPECT_TRUE(frame.makeCurrent());
        EXPECT_TRUE(renderer->draw(screen, scrollOffset, selection, scale, colors, size));
        return frame.readPixels();
    }

    // Calls check(x, y, ink) for every pixel of a display cell, with the coverage its glyph has
    // there.
    void forCell(const QImage& image,
                 std::int64_t row,
                 std::int64_t column,
                 const std::function<void(int, int, int)>& check) {
        // Takes the glyph size, records and coverage from the renderer as they are now, so call
        // this after drawing the image and before another draw or a change to the atlas. Using the
        // current size and not the fixture's keeps it right at other scales.
        const GlyphSize g = renderer->glyphAtlas().glyphSize();
        // Records run row by row over the displayed grid: with 3 columns, row 1, column 2 is
        // record 5.
        const auto& record = renderer->lastFrame().records[static_cast<std::size_t>(
            row * renderer->lastFrame().grid.columns + column)];
        const auto& coverage = renderer->glyphAtlas().coverage();
        // A failed draw returns a null image; stopping here avoids a failure for each pixel of the
        // cell.
        ASSERT_FALSE(image.isNull());
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x)
                check(static_cast<int>(column) * g.width + x, static_cast<int>(row) * g.height + y,
                      coverage[record.glyph + static_cast<std::size_t>(y * g.width + x)]);
    }

    // Every pixel of the cell is the background where there is no ink and the foreground where
    // the ink is full; returns how many full-ink pixels there were.
    int expectCell(const QImage& image,
                   std::int64_t row,
                   std::int64_t column,
                   std::uint32_t foreground,
                   std::uint32_t background) {
        // The count guards against an empty check. If the glyph were missing, all pixels would
        // match the background and the test would pass, so callers that expect text also require a
        // result above 0. Pixels with partial ink are passed over here.
        int full = 0;
        forCell(image, row, column, [&](int x, int y, int ink) {
            if (ink == 0) {
                EXPECT_EQ(rgbAt(image, x, y), background) << x << "," << y;
            } else if (ink == 255) {
                EXPECT_EQ(rgbAt(image, x, y), foreground) << x << "," << y;
                ++full;
            }
        });
        return full;
    }

    std::shared_ptr<TerminalRenderer> renderer;
    GlyphSize glyph;
};

TEST_F(RendererPixels, BlankScreenAndMarginAreTheDefaultBackground) {
    TerminalScreen screen(3, 2);
    // A visible cursor would paint its block over one of the cells.
    screen.cursorVisible = false;
    // Not a whole number of cells: 7 pixels of margin on the right, 5 below.
    const QSize size(3 * glyph.width + 7, 2 * glyph.height + 5);
    QImage image = draw(screen, 0, std::nullopt, {}, 1, size);
    ASSERT_EQ(image.size(), size);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            ASSERT_EQ(rgbAt(image, x, y), 0x1E1E1Eu) << x << "," << y;
}

TEST_F(RendererPixels, IndexedAndRgbBackgroundsAreExact) {
    TerminalScreen screen(3, 2);
    screen.cursorVisible = false;
    // Entry i goes to row i / 3, column i % 3, so 0x123456, entry 4, sits at row 1, column 1.
    const Color colors[] = {Color::indexed(196), Color::indexed(244),  Color::indexed(16),
                            Color::indexed(231), Color::rgb(0x123456), Color::indexed(3)};
    const std::uint32_t expected[] = {0xFF0000, 0x808080, 0x000000, 0xFFFFFF, 0x123456, 0xB8B72F};
    for (int i = 0; i < 6; ++i)
        screen.cells[static_cast<std::size_t>(i / 3)][static_cast<std::size_t>(i % 3)].background =
            colors[i];
    QImage image = draw(screen);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // The cells hold no text, so the ink is ignored and the whole cell must have the
        // background colour.
        forCell(image, i / 3, i % 3,
                [&](int x, int y, int) { ASSERT_EQ(rgbAt(image, x, y), expected[i]); });
    }
}

TEST_F(RendererPixels, CursorBlockWithTextInTheCellBackground) {
    TerminalScreen screen(3, 2);
    writeCells(screen, 0, 1, "M", Color::defaultForeground(), Color::indexed(196));
    screen.setCursor(0, 1);
    QImage image = draw(screen);
    // Under the cursor the block colour replaces the red background and the text takes that red,
    // so it stays readable on the block.
    EXPECT_GT(expectCell(image, 0, 1, 0xFF0000, 0xC0C0C0), 0);
    // On a blank cell the block is solid; elsewhere nothing is special.
    screen.setCursor(1, 2);
    image = draw(screen);
    forCell(image, 1, 2, [&](int x, int y, int) { ASSERT_EQ(rgbAt(image, x, y), 0xC0C0C0u); });
    // With the cursor moved away, the cell is back to its own colours, white text on red.
    EXPECT_GT(expectCell(image, 0, 1, 0xFFFFFF, 0xFF0000), 0);
    screen.cursorVisible = false;
    image = draw(screen);
    forCell(image, 1, 2, [&](int x, int y, int) { ASSERT_EQ(rgbAt(image, x, y), 0x1E1E1Eu); });
}

TEST_F(RendererPixels, InverseOfDefaultColours) {
    TerminalScreen screen(3, 2);
    screen.cursorVisible = false;
    // The default colours change places, so each must resolve by what it is and not by the field
    // it is in: the default background used as text gives 0x1E1E1E.
    writeCells(screen, 0, 0, "M", Color::defaultBackground(), Color::defaultForeground());
    EXPECT_GT(expectCell(draw(screen), 0, 0, 0x1E1E1E, 0xFFFFFF), 0);
}

TEST_F(RendererPixels, GlyphInkIsTheForegroundMixedInLinearLight) {
    TerminalScreen screen(3, 2);
    screen.cursorVisible = false;
    writeCells(screen, 0, 0, "M", Color::indexed(2), Color::defaultBackground());
    // Yellow on dark blue makes the channels move in opposite directions as ink grows: red and
    // green rise while blue falls.
    writeCells(screen, 1, 2, "@", Color::rgb(0xFFFF00), Color::rgb(0x000080));
    QImage image = draw(screen);
    EXPECT_GT(expectCell(image, 0, 0, 0x42C632, 0x1E1E1E), 0);
    int partial = 0;
    for (auto [row, column, fg, bg] :
         {std::tuple{0, 0, 0x42C632u, 0x1E1E1Eu}, std::tuple{1, 2, 0xFFFF00u, 0x000080u}}) {
        forCell(image, row, column, [&](int x, int y, int ink) {
            // At both ends the mix is just one of the two colours; only the values between show
            // how they are blended.
            if (ink == 0 || ink == 255) return;
            ++partial;
            // The GPU's pow and rounding may differ from the processor's by one step.
            std::uint32_t got = rgbAt(image, x, y), want = mixed(bg, fg, ink);
            for (int shift : {16, 8, 0})
                EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF),
                            static_cast<int>((want >> shift) & 0xFF), 1)
                    << x << "," << y << " ink " << ink;
        });
    }
    EXPECT_GT(partial, 0);  // anti-aliased edges exist, and they were checked
}

TEST_F(RendererPixels, SelectionColoursAndTheCursorInsideASelection) {
    TerminalScreen screen(3, 2);
    writeCells(screen, 0, 0, "MMM", Color::defaultForeground());
    // Overwrites the middle "M" of the row just written, leaving default text on both sides of the
    // red one.
    writeCells(screen, 0, 1, "M", Color::indexed(196));
    // This text has the very colour passed as the highlight below, so it would vanish if it kept
    // it; the selection text colour is used instead.
    writeCells(screen, 1, 0, "M", Color::rgb(0x445566));
    screen.setCursor(1, 1);
    // Runs in reading order from row 0, column 1 to row 1, so it takes in the rest of row 0 and
    // the start of row 1 but not row 0, column 0.
    const Selection selection{{0, 1}, {1, 1}};
    // The first of the two colours is for the text and the second for the highlight behind it.
    QImage image = draw(screen, 0, selection, {0x112233, 0x445566});
    EXPECT_GT(expectCell(image, 0, 0, 0xFFFFFF, 0x1E1E1E), 0);  // before the selection
    EXPECT_GT(expectCell(image, 0, 1, 0xFF0000, 0x445566), 0);  // red text stays red
    EXPECT_GT(expectCell(image, 0, 2, 0x112233, 0x445566), 0);  // default text takes the colour
    EXPECT_GT(expectCell(image, 1, 0, 0x112233, 0x445566), 0);  // text the colour of the highlight
    // This cell and the next are blank, so there is no full ink to count and the result is not
    // compared.
    expectCell(image, 1, 1, 0x1E1E1E, 0xC0C0C0);                // the cursor, not the selection
    expectCell(image, 1, 2, 0xFFFFFF, 0x1E1E1E);                // after the selection
    // Without platform colours: white on light grey.
    image = draw(screen, 0, selection, {});
    EXPECT_GT(expectCell(image, 0, 2, 0xFFFFFF, 0xC0C0C0), 0);
}

TEST_F(RendererPixels, ScrolledBackHistoryRowsArePaddedToTheCurrentWidth) {
    TerminalScreen screen(3, 2);
    // Two red cells for a screen three columns wide, as if the row had been stored while the
    // screen was narrower.
    std::vector<Cell> narrow(2,
                             Cell{CellText(' '), Color::defaultForeground(), Color::indexed(196)});
    screen.scrollback.push_back(ArchivedRow(narrow, 2, LineInfo{2, false}));
    screen.cells[0][2].background = Color::indexed(21);
    screen.setCursor(0, 0);
    // An offset of 1 shows one history row at the top, so grid row 0 appears as display row 1 and
    // grid row 1 is out of view.
    QImage image = draw(screen, 1);
    forCell(image, 0, 0, [&](int x, int y, int) { ASSERT_EQ(rgbAt(image, x, y), 0xFF0000u); });
    forCell(image, 0, 1, [&](int x, int y, int) { ASSERT_EQ(rgbAt(image, x, y), 0xFF0000u); });
    // The stored row has no third cell; the gap takes the default background and does not continue
    // the red.
    forCell(image, 0, 2, [&](int x, int y, int) { ASSERT_EQ(rgbAt(image, x, y), 0x1E1E1Eu); });
    // The grid follows one row lower, cursor included.
    forCell(image, 1, 0, [&](int x, int y, int) { ASSERT_EQ(rgbAt(image, x, y), 0xC0C0C0u); });
    forCell(image, 1, 2, [&](int x, int y, int) { ASSERT_EQ(rgbAt(image, x, y), 0x0000FFu); });
}

TEST_F(RendererPixels, ScaleTwoDrawsTwiceTheGlyphSize) {
    TerminalScreen screen(2, 1);
    screen.cursorVisible = false;
    screen.cells[0][1].background = Color::indexed(196);
    // draw() works out the image size as 2 columns * glyph.width * 2, so four glyph widths across
    // and two glyph heights down.
    QImage image = draw(screen, 0, std::nullopt, {}, 2);
    EXPECT_EQ(renderer->glyphAtlas().glyphSize(), (GlyphSize{2 * glyph.width, 2 * glyph.height}));
    ASSERT_EQ(image.size(), QSize(4 * glyph.width, 2 * glyph.height));
    // Checks the pixels on both sides of the border between the cells, where a cell width off by
    // one would show, and then the last pixel of the image.
    EXPECT_EQ(rgbAt(image, 2 * glyph.width - 1, 0), 0x1E1E1Eu);
    EXPECT_EQ(rgbAt(image, 2 * glyph.width, 0), 0xFF0000u);
    EXPECT_EQ(rgbAt(image, 4 * glyph.width - 1, 2 * glyph.height - 1), 0xFF0000u);
}

TEST_F(RendererPixels, GlyphsAddedInALaterFrameReachTheGpu) {
    TerminalScreen screen(3, 2);
    screen.cursorVisible = false;
    writeCells(screen, 0, 0, "M", Color::indexed(2));
    // The first draw copies the atlas to the GPU, which hasAtlas() then reports.
    draw(screen);
    EXPECT_TRUE(renderer->hasAtlas());
    const auto revision = renderer->glyphAtlas().revision();
    // The same text again uploads nothing; a new one makes the GPU copy stale until drawn.
    draw(screen);
    EXPECT_EQ(renderer->glyphAtlas().revision(), revision);
    writeCells(screen, 1, 1, "W", Color::indexed(2));
    // Adds the bitmap to the atlas in memory without drawing, so the GPU copy is now behind and
    // hasAtlas() turns false.
    renderer->glyphOffset("W");
    EXPECT_FALSE(renderer->hasAtlas());
    QImage image = draw(screen);
    EXPECT_TRUE(renderer->hasAtlas());
    // Full ink in the right colour shows that the new bitmap itself arrived, not just that the
    // flag was set again.
    EXPECT_GT(expectCell(image, 1, 1, 0x42C632, 0x1E1E1E), 0);
}

TEST_F(RendererPixels, NothingIsDrawnWithoutASharingContext) {
    TerminalScreen screen(3, 2);
    // An earlier frame may have left its context current, and the first draw must run with none.
    if (auto* current = QOpenGLContext::currentContext()) current->doneCurrent();
    EXPECT_FALSE(renderer->draw(screen, 0, std::nullopt, 1, {}, QSize(30, 38)));
    QOpenGLContext stranger;  // shares nothing with the renderer
    ASSERT_TRUE(stranger.create());
    auto target = OffscreenFrame::create(*renderer, QSize(30, 38));
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<OffscreenFrame>>(target));
    auto& frame = *std::get<std::unique_ptr<OffscreenFrame>>(target);
    ASSERT_TRUE(frame.makeCurrent());
    // A context is current this time, so the scale of 0 is what makes the draw fail. The next
    // call, on the same frame with scale 1, shows that the failure left the renderer usable.
    EXPECT_FALSE(renderer->draw(screen, 0, std::nullopt, 0, {}, QSize(30, 38)));  // no glyph size
    EXPECT_TRUE(renderer->draw(screen, 0, std::nullopt, 1, {}, QSize(30, 38)));
}

TEST_F(RendererPixels, ACompileErrorCarriesTheCompilerLog) {
    auto target = OffscreenFrame::create(*renderer, QSize(1, 1));
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<OffscreenFrame>>(target));
    // Shaders can be compiled only with a current context, and a 1 x 1 frame is enough to provide
    // one.
    ASSERT_TRUE(std::get<std::unique_ptr<OffscreenFrame>>(target)->makeCurrent());
    auto& gl = *QOpenGLContext::currentContext()->extraFunctions();
    // The vertex shader is the real one and only the fragment source has an undeclared name, so
    // the message must name the fragment stage.
    auto broken =
        buildProgram(gl, vertexShaderSource(), "#version 330 core\nvoid main() { nonsense; }\n");
    ASSERT_TRUE(std::holds_alternative<QString>(broken));
    const QString message = std::get<QString>(broken);
    EXPECT_TRUE(message.startsWith("The fragment shader did not compile: "))
        << message.toStdString();
    EXPECT_TRUE(message.contains("nonsense")) << message.toStdString();
    // The same call with both real sources must give a program, which shows that the broken source
    // caused the error above.
    auto good = buildProgram(gl, vertexShaderSource(), fragmentShaderSource());
    ASSERT_TRUE(std::holds_alternative<GLuint>(good));
    // The program belongs to the caller, so the test deletes it while the context is still
    // current.
    gl.glDeleteProgram(std::get<GLuint>(good));
}

}  // namespace
}  // namespace plumvane
