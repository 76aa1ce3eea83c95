#include "render/cell_metrics.h"

#include <QFont>
#include <QFontMetricsF>
#include <cmath>
#include <limits>

namespace plumvane {

namespace {

// `!(x >= 1)` also catches NaN, which std::max would pass through.
double atLeastOne(double x) { return x >= 1 ? x : 1; }

std::optional<std::int32_t> pixels(double points, double scale) {
    double p = std::round(points * scale);
    if (!(p >= 1) || p > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(p);
}

}  // namespace

CellSize cellSizeFromMetrics(double advance, double lineHeight) {
    return {atLeastOne(std::round(advance)), atLeastOne(std::ceil(lineHeight))};
}

CellSize cellMetrics(const QFont& font) {
    QFontMetricsF metrics(font);
    // Qt's descent is positive: ascent + descent is the distance from the top of the tallest
    // glyph to the bottom of the lowest.
    return cellSizeFromMetrics(metrics.horizontalAdvance(QStringLiteral("M")),
                               metrics.ascent() + metrics.descent() + metrics.leading());
}

std::optional<GlyphSize> glyphPixelSize(CellSize cellSize, double scale) {
    auto width = pixels(cellSize.width, scale);
    auto height = pixels(cellSize.height, scale);
    if (!width || !height) return std::nullopt;
    return GlyphSize{*width, *height};
}

}  // namespace plumvane
