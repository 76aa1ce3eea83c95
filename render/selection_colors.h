// The platform's selection colours as the renderer takes them: the view's palette Highlight and
// HighlightedText, converted to 0xRRGGBB.
#pragma once

#include <cstdint>
#include <optional>

#include "render/frame_composition.h"

class QColor;
class QPalette;

namespace plumvane {

// Each channel rounded from component x 255 and clamped to 0...255 (extended colours can lie
// outside); none for an invalid colour, which then takes the renderer's fallback.
std::optional<std::uint32_t> srgbValue(const QColor& color);

// text = HighlightedText, background = Highlight, of the palette's current colour group.
SelectionColors selectionColors(const QPalette& palette);

}  // namespace plumvane
