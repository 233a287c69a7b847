/*
 * Paints a connection mode as a rounded tile with a glyph in the middle. The widget only keeps its
 * arguments and hands them to the static `paint`, which can also draw into a box on another
 * painter and restores that painter's state afterwards.
 */
#include "ui/desktop/kit/mode_tile.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/palette.h"
#include "ui/widgets/material_icon.h"

namespace zelmor {

ModeTile::ModeTile(ConnectionMode mode, int size, bool filled, QWidget* parent)
    : QWidget(parent), _mode(mode), _size(size), _filled(filled) {
  setFixedSize(size, size);
  setAccessibleName(connection_mode::title(mode));
}

// Translates the mode's icon name into a Material glyph name; a name other than the three tested
// gives the bolt.
QString ModeTile::glyphOf(ConnectionMode mode) {
  const QString icon = connection_mode::icon(mode);
  if (icon == QStringLiteral("magicWand")) return QStringLiteral("auto_fix_high");
  if (icon == QStringLiteral("blurredDots")) return QStringLiteral("blur_on");
  if (icon == QStringLiteral("crossedOutEye")) return QStringLiteral("visibility_off");
  return QStringLiteral("bolt");
}

void ModeTile::paint(QPainter& painter, const QRectF& box, ConnectionMode mode, bool filled) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const connection_mode::Tint tint = connection_mode::tint(mode);
  const QColor colour = Palette::pick(tint.light, tint.dark);
  QColor background = colour;
  // Only the background copy is thinned; `colour` keeps its own alpha for the glyph.
  if (!filled) background.setAlphaF(Palette::dark() ? 0.22f : 0.14f);
  // The shorter side sets both measures: a 40 by 30 box gets a radius of 8.4 and a 19.2 glyph.
  const qreal side = std::min(box.width(), box.height());
  QPainterPath square;
  square.addRoundedRect(box, 0.28 * side, 0.28 * side);
  painter.fillPath(square, background);
  const qreal glyph = 0.64 * side;
  const QRectF iconBox(box.center().x() - glyph / 2, box.center().y() - glyph / 2, glyph, glyph);
  MaterialIcon::paint(painter, glyphOf(mode), iconBox, filled ? QColor(0xFF, 0xFF, 0xFF) : colour);
  painter.restore();
}

void ModeTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint(painter, QRectF(0, 0, _size, _size), _mode, _filled);
}

}  // namespace zelmor
