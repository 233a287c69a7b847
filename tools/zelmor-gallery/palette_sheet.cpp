/*
 * Paints the theme's colours and then its accent gradient into one image, reading Palette
 * directly, so the theme in force at the call decides the result.
 */
#include "tools/zelmor-gallery/palette_sheet.h"

#include <QPainter>

#include "ui/palette.h"

namespace zelmor::gallery {

QImage PaletteSheet::render() {
  const auto& roles = Palette::roles();
  // Rounds up so that a part-filled last row still gets its height: 13 roles give (13 + 5) / 6 = 3
  // rows.
  const int rows = static_cast<int>((roles.size() + perRow - 1) / perRow);
  const int width = perRow * swatch;
  // Not premultiplied, so a translucent role keeps its exact bytes in the file.
  QImage image(width, rows * swatch + stripHeight, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  // Source mode replaces pixels instead of blending them, which keeps the alpha of a translucent
  // role as it is.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  for (std::size_t i = 0; i < roles.size(); ++i) {
    const int column = static_cast<int>(i % perRow);
    const int row = static_cast<int>(i / perRow);
    painter.fillRect(QRect(column * swatch, row * swatch, swatch, swatch), roles[i].read());
  }
  const QRectF strip(0, rows * swatch, width, stripHeight);
  painter.fillRect(strip, Palette::accentGradient(strip));
  return image;
}

}  // namespace zelmor::gallery
