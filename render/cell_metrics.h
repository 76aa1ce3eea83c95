// The size of one terminal cell, in points, and of one glyph bitmap, in device pixels.
#pragma once

#include <cstdint>
#include <optional>

class QFont;

namespace plumvane {

// Always whole numbers of points, at least 1 each, so grid sizes divide cleanly.
struct CellSize {
    double width = 1;
    double height = 1;
    bool operator==(const CellSize&) const = default;
};

struct GlyphSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int64_t bytes() const { return std::int64_t{width} * height; }
    bool operator==(const GlyphSize&) const = default;
};

// Width: the advance of "M" rounded half away from zero; height: the full line height
// (ascent + descent + leading) rounded up, so no descender is ever cut. Both at least 1.
CellSize cellSizeFromMetrics(double advance, double lineHeight);
CellSize cellMetrics(const QFont& font);

// The cell at a backing scale factor, each side rounded half away from zero. None when a side is
// below one pixel or does not fit a signed 32-bit integer (the shader divides by it).
std::optional<GlyphSize> glyphPixelSize(CellSize cellSize, double scale);

}  // namespace plumvane
