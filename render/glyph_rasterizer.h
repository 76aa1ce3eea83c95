// Draws one cell text as an 8-bit coverage bitmap: white text on black, grey-scale anti-aliasing,
// no subpixel rendering, so one bitmap serves every colour pair.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <cstdint>
#include <span>
#include <string_view>

#include "render/cell_metrics.h"

namespace plumvane {

class GlyphRasterizer {
public:
    GlyphRasterizer(const QFont& font, CellSize cellSize, double scale, GlyphSize glyphSize);

    // `bitmap` holds glyphSize.width x glyphSize.height zero bytes, top row first. When no
    // painter can be made for the bitmap it stays blank, which shows as an empty cell.
    void rasterize(std::string_view text, std::span<std::uint8_t> bitmap) const;

private:
    // The font at the device size: metrics and hinting of a 24 px font are not twice those of a
    // 12 px one, so positions are measured where the pixels are drawn.
    QFont deviceFont_;
    QFontMetricsF deviceMetrics_;
    double cellPixelWidth_;
    GlyphSize glyphSize_;
};

}  // namespace plumvane
