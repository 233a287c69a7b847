/*
 * Lays one child out inside padding and paints a rounded card behind it. The colours are kept as
 * functions and called on each paint, so a repaint is enough to follow a theme change; an empty
 * function falls back to the palette default. The drawing is static, so other code can paint the
 * same card without a DCard.
 */
#include "ui/desktop/kit/d_card.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ui/desktop/kit/ds.h"
#include "ui/palette.h"
#include "ui/widgets/box_shadow.h"

namespace zelmor {

DCard::DCard(QWidget* child, QMargins padding, Colour color, Colour borderColor, QWidget* parent)
    : QWidget(parent), _child(child), _color(std::move(color)), _borderColor(std::move(borderColor)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(padding);
  layout->setSpacing(0);
  if (_child) layout->addWidget(_child);
}

void DCard::setColors(Colour color, Colour borderColor) {
  _color = std::move(color);
  _borderColor = std::move(borderColor);
  update();
}

QColor DCard::defaultColor() {
  return Palette::white();
}

QColor DCard::defaultBorderColor() {
  return Palette::dark() ? Palette::edge() : Palette::hairline();
}

void DCard::paintCard(QPainter& painter, const QRectF& box, const QColor& color, const QColor& border) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(box, radius, radius);
  // The shadow goes first so that the fill covers what lies under the card.
  if (const auto shadow = DS::cardShadow()) {
    BoxShadow::paint(painter, shape, shadow->color, QPointF(shadow->dx, shadow->dy), shadow->blurRadius);
  }
  painter.fillPath(shape, color);
  // The border lies inside the card, as a border does.
  QPainterPath line;
  // Half a pixel in on each side keeps the 1-pixel pen inside the box: at a width of 100 the line
  // runs from 0.5 to 99.5 and its ink from 0 to 100. The radius shrinks with it, 12 to 11.5.
  line.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
  painter.setPen(QPen(border, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(line);
  painter.restore();
}

void DCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintCard(painter, QRectF(rect()), _color ? _color() : defaultColor(),
            _borderColor ? _borderColor() : defaultBorderColor());
}

}  // namespace zelmor
