#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QString>

class QPainter;

namespace zelmor {

// Icons of the Material Icons font, drawn by ligature name ("public", "people", "wifi_off",
// "check"). The font has one weight: a heavier weight (600 and up) strokes the glyph outline, as
// a synthetic bold does, by 1/24 of the size for small icons down to 1/32 from 36 pixels up.
class MaterialIcon {
public:
  // Paints the icon centred in `box` at the box's height.
  static void paint(QPainter& painter, const QString& name, const QRectF& box, const QColor& color,
                    int weight = 400);
  // The icon's outline in a `size` square at the origin; empty for a name the font has no
  // ligature for.
  static QPainterPath outline(const QString& name, qreal size, int weight = 400);
};

}  // namespace zelmor
