/*
 * Pins chosen entries of the indexed colour table, mainly at the edges of its ranges, and checks
 * that indexed, direct and default colours resolve to 0xRRGGBB values.
 */
#include "render/palette.h"

#include <gtest/gtest.h>

namespace plumvane {
namespace {

TEST(Palette, EntriesAcrossTheThreeRanges) {
    struct Case {
        int index;
        std::uint32_t rgb;
    };
    // In the colour cube 196 is 16 + 5 * 36, so full red; in the grey ramp 244 is step 12, so 8 +
    // 12 * 10 = 128 = 0x80.
    const Case cases[] = {
        {0, 0x000000},   {1, 0xD14538},   {7, 0xD0D0D0},   {8, 0x808080},
        {9, 0xFF6459},   {15, 0xFFFFFF},  {16, 0x000000},  {17, 0x00005F},
        {21, 0x0000FF},  {22, 0x005F00},  {52, 0x5F0000},  {196, 0xFF0000},
        {231, 0xFFFFFF}, {232, 0x080808}, {244, 0x808080}, {255, 0xEEEEEE},
    };
    for (const Case& c : cases) EXPECT_EQ(palette()[c.index], c.rgb) << "index " << c.index;
}

TEST(Palette, ResolvesEveryColourCaseWhateverTheField) {
    struct Case {
        Color color;
        std::uint32_t rgb;
    };
    const Case cases[] = {
        {Color::indexed(196), 0xFF0000},        {Color::indexed(4), 0x5E83E8},
        {Color::rgb(0x123456), 0x123456},       {Color::defaultForeground(), 0xFFFFFF},
        {Color::defaultBackground(), 0x1E1E1E},
    };
    for (const Case& c : cases) EXPECT_EQ(resolveColor(c.color), c.rgb);
}

}  // namespace
}  // namespace plumvane
