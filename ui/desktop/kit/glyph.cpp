/*
 * Paints one icon in a widget of fixed size, with an optional rounded square behind it. Both
 * colours come from functions called in paintEvent(), so a repaint picks up a new theme. The
 * icon's colour function must be set, as it is called without a check.
 */
#include "ui/desktop/kit/glyph.h"

#include <QPainter>

#include "ui/widgets/material_icon.h"

namespace zelmor {

Glyph::Glyph(const QString& icon, Colour color, int size, Colour square, QWidget* parent)
    : QWidget(parent), _icon(icon), _color(std::move(color)), _square(std::move(square)), _size(size) {
  setFixedSize(size, size);
  // A picture: clicks go to whatever it sits in.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Glyph::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QRectF box(0, 0, _size, _size);
  if (_square) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(_square());
    painter.drawRoundedRect(box, 0.28 * _size, 0.28 * _size);
    // With a size of 20 the glyph is 12 wide and starts at 4, which centres it.
    const qreal glyph = 0.6 * _size;
    box = QRectF((_size - glyph) / 2, (_size - glyph) / 2, glyph, glyph);
  }
  MaterialIcon::paint(painter, _icon, box, _color());
}

}  // namespace zelmor
