/*
 * Builds the 256-entry colour table on the first call to palette() and hands out the same constant
 * table afterwards.
 */
#include "render/palette.h"

namespace plumvane {

namespace {

Palette buildPalette() {
    Palette p = {0x000000, 0xD14538, 0x42C632, 0xB8B72F, 0x5E83E8, 0xBC56BF, 0x38B9C7, 0xD0D0D0,
                 0x808080, 0xFF6459, 0x62E650, 0xF0E85A, 0x89AAFF, 0xEA82EB, 0x62DFE9, 0xFFFFFF};
    // r = 5, g = 0, b = 0 lands on 16 + 180 = 196 and gives 0xFF0000.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                p[static_cast<std::size_t>(16 + 36 * r + 6 * g + b)] =
                    cubeLevel(r) << 16 | cubeLevel(g) << 8 | cubeLevel(b);
    // Runs from 0x080808 at 232 to 0xEEEEEE at 255, without pure black or white.
    for (std::uint32_t k = 0; k < 24; ++k) {
        std::uint32_t level = 8 + 10 * k;
        p[232 + k] = level << 16 | level << 8 | level;
    }
    return p;
}

}  // namespace

const Palette& palette() {
    static const Palette table = buildPalette();
    return table;
}

}  // namespace plumvane
