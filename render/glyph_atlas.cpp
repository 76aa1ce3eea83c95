#include "render/glyph_atlas.h"

#include <limits>
#include <span>

namespace plumvane {

bool GlyphAtlas::prepareAtlas(double scale, const QFont& font, CellSize cellSize) {
    auto size = glyphPixelSize(cellSize, scale);
    // The bitmap of " " and the offset right after it must be addressable.
    if (!size || size->bytes() > std::numeric_limits<std::uint32_t>::max()) return false;
    if (!glyphScale_ || *glyphScale_ != scale || coverage_.size() > resetBytes)
        reset(scale, font, cellSize, *size);
    return true;
}

void GlyphAtlas::reset(double scale, const QFont& font, CellSize cellSize, GlyphSize size) {
    glyphScale_ = scale;
    glyphSize_ = size;
    glyphs_.clear();
    ascii_.fill(std::nullopt);
    coverage_.assign(static_cast<std::size_t>(size.bytes()), 0);
    rasterizer_.emplace(font, cellSize, scale, size);
    remember(" ", 0);
    ++revision_;
}

void GlyphAtlas::remember(std::string_view text, std::uint32_t offset) {
    glyphs_.emplace(std::string(text), offset);
    if (text.size() == 1 && static_cast<unsigned char>(text[0]) < ascii_.size())
        ascii_[static_cast<unsigned char>(text[0])] = offset;
}

std::uint32_t GlyphAtlas::glyphOffset(std::string_view text) {
    if (auto found = glyphs_.find(text); found != glyphs_.end()) return found->second;
    if (!rasterizer_) return 0;  // never prepared: nothing to draw with
    auto bytes = static_cast<std::size_t>(glyphSize_.bytes());
    // Offsets are 32-bit in the cell record; a text that cannot get one shows as blank. The reset
    // at 8 MiB keeps real atlases far from this.
    if (coverage_.size() > std::numeric_limits<std::uint32_t>::max() - bytes) return 0;
    auto offset = static_cast<std::uint32_t>(coverage_.size());
    remember(text, offset);
    coverage_.resize(coverage_.size() + bytes, 0);
    rasterizer_->rasterize(text, std::span(coverage_).subspan(offset, bytes));
    ++revision_;
    return offset;
}

}  // namespace plumvane
