/*
 * Paints a rounded, translucent green square with an icon or a letter in its middle. Radius, icon
 * and letter are fractions of the tile's size, so one class serves the small tiles of the list and
 * the large one of a pane header.
 */
#include "ui/desktop/exclusions/tinted_tile.h"

#include <QPainter>

#include "ui/desktop/kit/desktop_theme.h"
#include "ui/palette.h"
#include "ui/widgets/material_icon.h"

namespace zelmor {

TintedTile::TintedTile(int size, const QString& icon, const QString& letter, QWidget* parent)
    : QWidget(parent), _size(size), _icon(icon), _letter(letter) {
  setFixedSize(size, size);
}

void TintedTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor tint = Palette::green();
  tint.setAlphaF(Palette::dark() ? 0.2f : 0.12f);
  painter.setPen(Qt::NoPen);
  painter.setBrush(tint);
  // For a 44-pixel tile the radius is 12.32, the icon 25.52 wide and 9.24 from each edge, and the
  // letter 20 pixels high.
  const qreal radius = _size * 0.28;
  painter.drawRoundedRect(QRectF(rect()), radius, radius);
  const qreal inner = _size * 0.58;
  const QRectF box((_size - inner) / 2, (_size - inner) / 2, inner, inner);
  if (!_icon.isEmpty()) {
    MaterialIcon::paint(painter, _icon, box, Palette::greenText());
  } else if (!_letter.isEmpty()) {
    painter.setFont(DesktopTheme::textFont(qRound(_size * 0.45), 700));
    painter.setPen(Palette::greenText());
    painter.drawText(QRectF(rect()), Qt::AlignCenter, _letter);
  }
}

}  // namespace zelmor
