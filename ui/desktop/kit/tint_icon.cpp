/*
 * Paints a glyph centred on a pale disc, both from one colour that is asked for at each paint.
 */
#include "ui/desktop/kit/tint_icon.h"

#include <QPainter>

#include "ui/palette.h"
#include "ui/widgets/material_icon.h"

namespace zelmor {

TintIcon::TintIcon(const QString& icon, std::function<QColor()> color, int size, QWidget* parent)
    : QWidget(parent), _icon(icon), _color(std::move(color)), _size(size) {
  setFixedSize(size, size);
}

void TintIcon::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor colour = _color();
  QColor disc = colour;
  // Multiplies the colour's own alpha: a half-transparent colour gives a disc at 0.1 in the dark
  // theme.
  disc.setAlphaF(colour.alphaF() * (Palette::dark() ? 0.2f : 0.12f));
  painter.setPen(Qt::NoPen);
  painter.setBrush(disc);
  painter.drawEllipse(QRectF(0, 0, _size, _size));
  // A size of 40 gives a glyph of 24 with 8 around it.
  const qreal glyph = 0.6 * _size;
  MaterialIcon::paint(painter, _icon, QRectF((_size - glyph) / 2, (_size - glyph) / 2, glyph, glyph), colour);
}

}  // namespace zelmor
