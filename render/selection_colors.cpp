/*
 * Packs two palette roles into 0xRRGGBB values, going through Qt's extended RGB so that components
 * outside 0 to 1 survive until they are clamped here.
 */
#include "render/selection_colors.h"

#include <QColor>
#include <QPalette>
#include <algorithm>
#include <cmath>

namespace plumvane {

namespace {

std::uint32_t channel(float component) {
    if (!(component > 0)) return 0;  // also NaN
    // 0.5 gives 127.5 and rounds to 128; 1.2 gives 306 and is held at 255, or it would spill into
    // the next channel's bits.
    return static_cast<std::uint32_t>(std::min(std::lround(component * 255.0), 255L));
}

}  // namespace

std::optional<std::uint32_t> srgbValue(const QColor& color) {
    if (!color.isValid()) return std::nullopt;
    const QColor rgb = color.toExtendedRgb();
    return channel(rgb.redF()) << 16 | channel(rgb.greenF()) << 8 | channel(rgb.blueF());
}

SelectionColors selectionColors(const QPalette& palette) {
    return {srgbValue(palette.color(QPalette::HighlightedText)),
            srgbValue(palette.color(QPalette::Highlight))};
}

}  // namespace plumvane
