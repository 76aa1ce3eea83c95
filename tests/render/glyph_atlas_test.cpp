/*
 * Exercises a store of glyph coverage bitmaps, one byte per pixel, laid end to end in a single
 * buffer. A test first calls prepareAtlas, which sets the glyph size for a scale and font and puts
 * the blank bitmap of a space at offset 0. After that glyphOffset returns the byte offset of a
 * text's bitmap and appends one when the text is new. The offsets stay good until a prepare resets
 * the buffer, which the tests provoke by a new scale, an invalidation or growth past resetBytes.
 */
#include "render/glyph_atlas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <span>
#include <string>

#include "tests/render/render_fixture.h"

namespace plumvane {
namespace {

// The span looks into the atlas's own buffer, so use it before the next call that can add a glyph
// or reset. In bitmap(atlas, atlas.glyphOffset(...)) the glyph is added before this body reads
// coverage(), so the view covers the grown buffer. The offset must come from glyphOffset, as
// subspan does not check its range.
std::span<const std::uint8_t> bitmap(const GlyphAtlas& atlas, std::uint32_t offset) {
    auto bytes = static_cast<std::size_t>(atlas.glyphSize().bytes());
    return std::span(atlas.coverage()).subspan(offset, bytes);
}

// The bytes are unsigned, so a sum of 0 means that no pixel of the bitmap has any coverage.
int ink(std::span<const std::uint8_t> bytes) {
    return std::accumulate(bytes.begin(), bytes.end(), 0);
}

// The UTF-8 form of a code point in the Basic Multilingual Plane.
std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
    } else {
        // For example 0x4E00 becomes E4 B8 80: the top four bits, the middle six and the last six.
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    s += static_cast<char>(0x80 | (c & 0x3F));
    return s;
}

class GlyphAtlasTest : public ::testing::Test {
protected:
    QFont font = testFont(12);
    GlyphAtlas atlas;
};

TEST_F(GlyphAtlasTest, SpaceAtZeroAndNewGlyphsPackedBehindIt) {
    // Both passes use the same atlas, so the second also shows that a new scale drops the glyphs
    // of the first: "A" is again the first bitmap behind the space.
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        ASSERT_TRUE(atlas.prepareAtlas(scale, font, {7, 16}));
        const GlyphSize expected{static_cast<std::int32_t>(7 * scale),
                                 static_cast<std::int32_t>(16 * scale)};
        EXPECT_EQ(atlas.glyphSize(), expected);
        const auto bytes = static_cast<std::uint32_t>(expected.bytes());
        EXPECT_EQ(atlas.glyphOffset(" "), 0u);
        EXPECT_EQ(atlas.glyphOffset("A"), bytes);  // 448 at scale 2
        // Two bytes of UTF-8 but one text, so it takes one bitmap, the third in the buffer.
        EXPECT_EQ(atlas.glyphOffset("\xC3\xA9"), 2 * bytes);
        EXPECT_EQ(atlas.glyphOffset(CellText('A')), bytes);
        // Four lookups leave three bitmaps, because the CellText form of "A" finds the one the
        // string form added: 3 * 112 = 336 bytes at scale 1 and 3 * 448 = 1344 at scale 2.
        EXPECT_EQ(atlas.coverage().size(), 3 * bytes);
        EXPECT_EQ(ink(bitmap(atlas, 0)), 0);
        EXPECT_GT(ink(bitmap(atlas, bytes)), 0);
        for (const auto& [text, offset] : atlas.glyphs()) EXPECT_EQ(offset % bytes, 0u) << text;
    }
}

TEST_F(GlyphAtlasTest, OneBitmapPerTextWhateverItsUse) {
    ASSERT_TRUE(atlas.prepareAtlas(1, font, {10, 19}));
    const std::uint32_t first = atlas.glyphOffset("x");
    const auto size = atlas.coverage().size();
    // An unchanged revision shows that lookups of a known text do not count as a change to the
    // atlas.
    const auto revision = atlas.revision();
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(atlas.glyphOffset("x"), first);
        EXPECT_EQ(atlas.glyphOffset(CellText('x')), first);
        EXPECT_EQ(atlas.glyphOffset(CellText(std::string_view("x"))), first);
    }
    EXPECT_EQ(atlas.coverage().size(), size);
    EXPECT_EQ(atlas.revision(), revision);
    // A prepare at the same scale keeps everything.
    ASSERT_TRUE(atlas.prepareAtlas(1, font, {10, 19}));
    EXPECT_EQ(atlas.glyphOffset("x"), first);
    EXPECT_EQ(atlas.revision(), revision);
}

TEST_F(GlyphAtlasTest, ResetsOnScaleChangeAndInvalidation) {
    ASSERT_TRUE(atlas.prepareAtlas(1, font, {10, 19}));
    atlas.glyphOffset("a");
    atlas.glyphOffset("b");
    ASSERT_TRUE(atlas.prepareAtlas(2, font, {10, 19}));
    EXPECT_EQ(atlas.glyphScale(), 2.0);
    EXPECT_EQ(atlas.glyphSize(), (GlyphSize{20, 38}));
    // The one glyph left is the space that prepareAtlas adds itself; "a" and "b" are gone.
    EXPECT_EQ(atlas.glyphs().size(), 1u);
    EXPECT_EQ(atlas.coverage().size(), 20u * 38u);
    // At scale 1 "b" was the third bitmap, at 2 * 190 = 380. After the reset it is the first new
    // text, so it lands right behind the space at 760.
    EXPECT_EQ(atlas.glyphOffset("b"), 20u * 38u);

    atlas.invalidate();
    EXPECT_FALSE(atlas.glyphScale());
    // The scale is the same as before, which alone would keep the glyphs, so the single glyph
    // below is due to invalidate().
    ASSERT_TRUE(atlas.prepareAtlas(2, font, {10, 19}));
    EXPECT_EQ(atlas.glyphs().size(), 1u);
    EXPECT_EQ(atlas.glyphOffset("b"), 20u * 38u);
}

TEST_F(GlyphAtlasTest, AnUnusableScaleChangesNothing) {
    ASSERT_TRUE(atlas.prepareAtlas(1, font, {10, 19}));
    atlas.glyphOffset("a");
    // The refused call must leave the earlier scale and both glyphs, the space and "a", in place.
    EXPECT_FALSE(atlas.prepareAtlas(0, font, {10, 19}));
    EXPECT_EQ(atlas.glyphScale(), 1.0);
    EXPECT_EQ(atlas.glyphs().size(), 2u);
}

TEST_F(GlyphAtlasTest, ResetsOnlyAtTheNextPrepareAfterPassing8MiB) {
    // 100 x 100 pixel glyphs: 10000 bytes each, so 839 bitmaps pass 8388608 bytes.
    ASSERT_TRUE(atlas.prepareAtlas(1, font, {100, 100}));
    // Counting up from here gives a text the atlas has not seen at each step, so each lookup adds
    // one bitmap.
    char32_t next = 0x4E00;
    while (atlas.coverage().size() <= GlyphAtlas::resetBytes) atlas.glyphOffset(utf8(next++));
    // The space counts as one of the 839, so 838 lookups bring the size to 8390000; one bitmap
    // fewer, 8380000, is still within the limit.
    const std::size_t grown = atlas.coverage().size();
    EXPECT_GT(grown, GlyphAtlas::resetBytes);
    // Within the frame that passed the limit nothing is evicted.
    atlas.glyphOffset(utf8(next++));
    EXPECT_EQ(atlas.coverage().size(), grown + 10000);
    // Scale, font and cell are unchanged, so only the size of the buffer can cause this reset.
    ASSERT_TRUE(atlas.prepareAtlas(1, font, {100, 100}));
    EXPECT_EQ(atlas.coverage().size(), 10000u);
    EXPECT_EQ(atlas.glyphs().size(), 1u);
    EXPECT_EQ(atlas.glyphOffset(CellText('Q')), 10000u);
}

TEST_F(GlyphAtlasTest, ExactlyAtTheLimitIsKept) {
    // 8388608 = 2^23 bytes: 128 x 128 pixel glyphs fill it with exactly 512 bitmaps.
    ASSERT_TRUE(atlas.prepareAtlas(1, font, {128, 128}));
    // Each bitmap is 16384 bytes and the space is the first, so 511 new texts reach the limit
    // exactly.
    char32_t next = 0x4E00;
    while (atlas.coverage().size() < GlyphAtlas::resetBytes) atlas.glyphOffset(utf8(next++));
    ASSERT_EQ(atlas.coverage().size(), GlyphAtlas::resetBytes);
    // The reset needs a size strictly above resetBytes; a comparison with >= would empty the atlas
    // here.
    ASSERT_TRUE(atlas.prepareAtlas(1, font, {128, 128}));
    EXPECT_EQ(atlas.coverage().size(), GlyphAtlas::resetBytes);
}

TEST_F(GlyphAtlasTest, StaysBoundedWhenEveryFrameBringsNewText) {
    // Frames of 1000 never-seen CJK texts: coverage stays within the limit plus one frame.
    const CellSize cell{40, 40};
    constexpr std::size_t frameGlyphs = 1000;
    char32_t next = 0x4E00;
    // With 1600 bytes per glyph the sixth frame ends at 6001 * 1600 = 9601600, past the limit but
    // below the bound of 9988608. The seventh prepare then resets. Without it twelve frames would
    // reach about 19.2 million bytes.
    for (int frame = 0; frame < 12; ++frame) {
        ASSERT_TRUE(atlas.prepareAtlas(1, font, cell));
        const auto bytes = static_cast<std::size_t>(atlas.glyphSize().bytes());
        for (std::size_t i = 0; i < frameGlyphs; ++i) atlas.glyphOffset(utf8(next++));
        EXPECT_LE(atlas.coverage().size(), GlyphAtlas::resetBytes + frameGlyphs * bytes);
    }
}

// The ink-weighted mean x of a bitmap, in pixels from its left edge.
double inkCentre(std::span<const std::uint8_t> glyph, GlyphSize size) {
    double weighted = 0, total = 0;
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            double value = glyph[static_cast<std::size_t>(y * size.width + x)];
            // Half a pixel is added to use pixel centres, so an evenly inked bitmap 10 pixels wide
            // gives 5.0, the same as width / 2.0.
            weighted += value * (x + 0.5);
            total += value;
        }
    // A bitmap without ink gives -1, which lies outside the cell, so a missing glyph fails the
    // comparisons instead of dividing by zero.
    return total > 0 ? weighted / total : -1;
}

TEST_F(GlyphAtlasTest, InkIsWhiteOnBlackAndCentred) {
    ASSERT_TRUE(atlas.prepareAtlas(1, font, {10, 19}));
    const GlyphSize size = atlas.glyphSize();
    auto block = bitmap(atlas, atlas.glyphOffset("\xE2\x96\x88"));  // U+2588 FULL BLOCK
    // The pixel in the middle of the cell: for 10 x 19 it is index 9 * 10 + 5 = 95.
    EXPECT_EQ(block[static_cast<std::size_t>(size.height / 2 * size.width + size.width / 2)], 255);
    // A narrow bar sits in the middle of its cell.
    EXPECT_NEAR(inkCentre(bitmap(atlas, atlas.glyphOffset("|")), size), size.width / 2.0, 1.0);
}

TEST_F(GlyphAtlasTest, TextWiderThanTheCellStartsAtTheLeftEdgeAndIsCut) {
    ASSERT_TRUE(atlas.prepareAtlas(1, font, {10, 19}));
    const GlyphSize size = atlas.glyphSize();
    // Four advances wide: drawn from x = 0, so the bar of "|   " lands where a lone "|" does
    // (centred it would fall left of the bitmap), and the bar of "   |" falls past the right
    // edge.
    EXPECT_NEAR(inkCentre(bitmap(atlas, atlas.glyphOffset("|   ")), size), size.width / 2.0, 1.0);
    EXPECT_EQ(ink(bitmap(atlas, atlas.glyphOffset("   |"))), 0);
}

}  // namespace
}  // namespace plumvane
