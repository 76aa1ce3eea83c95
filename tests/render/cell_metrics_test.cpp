/*
 * Checks with tables of exact inputs how a font's advance and line height become a whole-point
 * cell, and how that cell times a display scale becomes a glyph size in pixels or no size at all.
 */
#include "render/cell_metrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace plumvane {
namespace {

TEST(CellMetrics, WidthRoundsHalfAwayAndHeightRoundsUp) {
    struct Case {
        double advance, lineHeight;
        CellSize expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The pairs straddle each rounding edge: 7.5 gives 8 but 7.49 gives 7, while a height of
    // 17.0001 already needs 18.
    const Case cases[] = {
        {7.5, 16.0, {8, 16}},
        {7.49, 16.2, {7, 17}},
        {9.625, 18.6406, {10, 19}},
        {8.0, 17.0001, {8, 18}},
        // A degenerate font never gives a cell below one point (the view divides by it).
        {0.2, 0.0, {1, 1}},
        {nan, nan, {1, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cellSizeFromMetrics(c.advance, c.lineHeight), c.expected)
            << c.advance << " / " << c.lineHeight;
}

TEST(CellMetrics, GlyphPixelSizeAtScale) {
    struct Case {
        CellSize cell;
        double scale;
        std::optional<GlyphSize> expected;
    };
    const Case cases[] = {
        {{7, 16}, 1, GlyphSize{7, 16}},
        {{7, 16}, 2, GlyphSize{14, 32}},
        {{7, 16}, 1.5, GlyphSize{11, 24}},  // 10.5 rounds away from zero
        {{10, 19}, 1.25, GlyphSize{13, 24}},
        {{7, 16}, 0, std::nullopt},
        {{7, 16}, -1, std::nullopt},
        {{7, 16}, std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {{7, 16}, 1e9, std::nullopt},  // 16e9 pixels does not fit 32 bits
    };
    for (const Case& c : cases) EXPECT_EQ(glyphPixelSize(c.cell, c.scale), c.expected) << c.scale;
    // One byte for each pixel: 14 * 32 = 448.
    EXPECT_EQ((GlyphSize{14, 32}.bytes()), 448);
}

}  // namespace
}  // namespace plumvane
