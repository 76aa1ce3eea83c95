#include "render/glyph_rasterizer.h"

#include <QImage>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cstring>

namespace plumvane {

namespace {

QFont atDeviceSize(QFont font, double scale) {
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * scale);
    else
        font.setPixelSize(std::max(1, static_cast<int>(font.pixelSize() * scale + 0.5)));
    font.setStyleStrategy(
        QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
    return font;
}

}  // namespace

GlyphRasterizer::GlyphRasterizer(const QFont& font,
                                 CellSize cellSize,
                                 double scale,
                                 GlyphSize glyphSize)
    : deviceFont_(atDeviceSize(font, scale)),
      deviceMetrics_(deviceFont_),
      cellPixelWidth_(cellSize.width * scale),
      glyphSize_(glyphSize) {}

void GlyphRasterizer::rasterize(std::string_view text, std::span<std::uint8_t> bitmap) const {
    if (static_cast<std::int64_t>(bitmap.size()) != glyphSize_.bytes()) return;
    QImage image(glyphSize_.width, glyphSize_.height, QImage::Format_Grayscale8);
    if (image.isNull()) return;
    image.fill(0);
    QString line = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    {
        QPainter painter(&image);
        if (!painter.isActive()) return;
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.setPen(Qt::white);
        painter.setFont(deviceFont_);
        // Centred in the cell; text wider than the cell starts at its left edge and the bitmap's
        // edge cuts it on the right.
        double x = std::max((cellPixelWidth_ - deviceMetrics_.horizontalAdvance(line)) * 0.5, 0.0);
        // Half the leading above the ascent and half below the descent, as the line height that
        // sized the cell counts both.
        double baseline =
            glyphSize_.height - (deviceMetrics_.leading() * 0.5 + deviceMetrics_.descent());
        painter.drawText(QPointF(x, baseline), line);
    }
    // QImage pads scan lines to 4 bytes; the atlas packs them.
    auto width = static_cast<std::size_t>(glyphSize_.width);
    for (int y = 0; y < glyphSize_.height; ++y)
        std::memcpy(bitmap.data() + static_cast<std::size_t>(y) * width, image.constScanLine(y),
                    width);
}

}  // namespace plumvane
