// The glyph atlas: every distinct cell text rasterised once into one flat byte array.
//
// coverage (one byte per pixel, 0 = no ink, 255 = full ink), glyphs packed back to back:
//
//   offset 0          offset w*h         offset 2*w*h       offset 3*w*h
//   +-----------------+------------------+------------------+---------
//   | " " (all zero)  | first new text   | second new text  |  ...
//   +-----------------+------------------+------------------+---------
//
//   one bitmap, w x h bytes, row-major, top row first:
//     byte (x, y) of a glyph at offset o is coverage[o + y * w + x]
//
// Offsets are the key the shader uses: a cell record carries its glyph's offset and the shader
// reads ink at offset + y * w + x. Colour is not part of a bitmap, so one bitmap serves every
// colour pair. Glyphs are never evicted; the whole atlas starts again (only " " at 0) when the
// scale or the font changes, or when it has grown past resetBytes at the start of a frame.
#pragma once

#include <QFont>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/terminal_screen.h"
#include "render/cell_metrics.h"
#include "render/glyph_rasterizer.h"

namespace plumvane {

// Lets the map be searched with a string_view, so a lookup never builds a std::string.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
        return std::hash<std::string_view>{}(text);
    }
};

using GlyphMap = std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>>;

class GlyphAtlas {
public:
    // 8 MiB: about 2000 glyphs of a 12 pt cell at scale 2. Tested only at the start of a frame,
    // so one frame may grow past it by at most its own new glyphs.
    static constexpr std::size_t resetBytes = 8388608;

    // Resets the atlas when it was built for another scale or font or has grown past resetBytes.
    // False when the cell at this scale has no usable pixel size; nothing changes then.
    bool prepareAtlas(double scale, const QFont& font, CellSize cellSize);
    // The offset of the text's bitmap, rasterising it on first use. One-byte ASCII texts are
    // answered from a direct table, so plain text never hashes.
    std::uint32_t glyphOffset(std::string_view text);
    std::uint32_t glyphOffset(const CellText& text) {
        auto byte = static_cast<unsigned char>(text.singleByte());
        if (byte != 0 && byte < ascii_.size() && ascii_[byte]) return *ascii_[byte];
        return glyphOffset(text.view());
    }
    // The next prepareAtlas rebuilds (a font change).
    void invalidate() { glyphScale_.reset(); }

    const std::optional<double>& glyphScale() const { return glyphScale_; }
    GlyphSize glyphSize() const { return glyphSize_; }
    const GlyphMap& glyphs() const { return glyphs_; }
    const std::vector<std::uint8_t>& coverage() const { return coverage_; }
    // Changes whenever coverage changes; a GPU copy made at another revision is stale.
    std::uint64_t revision() const { return revision_; }

private:
    void reset(double scale, const QFont& font, CellSize cellSize, GlyphSize size);
    void remember(std::string_view text, std::uint32_t offset);

    std::optional<double> glyphScale_;
    GlyphSize glyphSize_;
    GlyphMap glyphs_;
    std::vector<std::uint8_t> coverage_;
    std::array<std::optional<std::uint32_t>, 128> ascii_{};
    std::optional<GlyphRasterizer> rasterizer_;
    std::uint64_t revision_ = 0;
};

}  // namespace plumvane
