// The fixed dark theme: the 256-colour palette, the default and cursor colours, and the rule that
// turns a cell's Color into the 0xRRGGBB value the shader mixes.
#pragma once

#include <array>
#include <cstdint>

#include "core/terminal_screen.h"

namespace plumvane {

inline constexpr std::uint32_t defaultForegroundRGB = 0xFFFFFF;
// Also the colour of the margin right of and below the grid, so a window that is not a whole
// number of cells in size shows no seam.
inline constexpr std::uint32_t defaultBackgroundRGB = 0x1E1E1E;
inline constexpr std::uint32_t cursorBlockRGB = 0xC0C0C0;
// Used when the platform's selection colours have no sRGB form.
inline constexpr std::uint32_t selectedTextFallbackRGB = 0xFFFFFF;
inline constexpr std::uint32_t selectedTextBackgroundFallbackRGB = 0xC0C0C0;

using Palette = std::array<std::uint32_t, 256>;

// 0-15 the theme's own colours, 16-231 the 6x6x6 cube, 232-255 the grey ramp (the xterm layout
// programs expect from "TERM=xterm-256color").
const Palette& palette();

constexpr std::uint32_t cubeLevel(int digit) {
    constexpr std::array<std::uint32_t, 6> levels = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};
    return levels[static_cast<std::size_t>(digit)];
}

// The same rule for foreground and background: either default case may stand in either field
// (inverse video), so the case decides, not the field.
inline std::uint32_t resolveColor(Color color) {
    switch (color.kind()) {
        case Color::Kind::indexed: return palette()[color.index()];
        case Color::Kind::rgb: return color.value();
        case Color::Kind::defaultForeground: return defaultForegroundRGB;
        case Color::Kind::defaultBackground: return defaultBackgroundRGB;
    }
    return defaultForegroundRGB;
}

}  // namespace plumvane
