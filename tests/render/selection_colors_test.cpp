/*
 * Checks that colours given in different QColor specs reduce to one packed 24-bit RGB value, and
 * that a palette's highlight pair lands in the right fields.
 */
#include "render/selection_colors.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QPalette>

#include "tests/render/render_fixture.h"

namespace plumvane {
namespace {

TEST(SelectionColors, ConvertedToRgbValuesOrAbsent) {
    ensureGuiApplication();
    struct Case {
        QColor color;
        std::optional<std::uint32_t> expected;
    };
    // An invalid QColor must give no value rather than black. In the extended-range case 0.2
    // becomes 0.2 * 255 = 51, which is 0x33.
    const Case cases[] = {
        {QColor(0x12, 0x34, 0x56), 0x123456},
        {QColor::fromHsv(0, 255, 255), 0xFF0000},
        {QColor::fromRgbF(0.5f, 0.0f, 1.0f), 0x8000FF},  // 127.5 rounds up
        {QColor::fromCmyk(0, 255, 255, 0), 0xFF0000},
        {QColor::fromRgbF(1.5f, -0.25f, 0.2f), 0xFF0033},  // extended range is clamped
        {QColor(), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(srgbValue(c.color), c.expected) << c.color.name().toStdString();
}

TEST(SelectionColors, TakenFromThePaletteHighlight) {
    ensureGuiApplication();
    QPalette palette;
    palette.setColor(QPalette::Highlight, QColor(0x30, 0x60, 0x90));
    palette.setColor(QPalette::HighlightedText, QColor(0xF0, 0xF0, 0xE0));
    // Text comes first and background second; the two differ, so swapped roles would fail.
    EXPECT_EQ(selectionColors(palette), (SelectionColors{0xF0F0E0, 0x306090}));
}

}  // namespace
}  // namespace plumvane
