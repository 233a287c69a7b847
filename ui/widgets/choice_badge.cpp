/*
 * Paints a fixed-size disc and centres the icon in it with an inset of (40 - 18) / 2 = 11 pixels.
 * The colour role is called at each paint, so a repaint after a theme change picks up the new
 * value.
 */
#include "ui/widgets/choice_badge.h"

#include <QPainter>

#include "ui/widgets/material_icon.h"

namespace zelmor {

namespace {
constexpr qreal iconSize = 18;
}

ChoiceBadge::ChoiceBadge(const QString& icon, ColorRole color, QWidget* parent)
    : QWidget(parent), _icon(icon), _color(std::move(color)) {
  setFixedSize(diameter, diameter);
}

void ChoiceBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // An empty role cannot be called, so the accent stands in.
  painter.setBrush(_color ? _color() : Palette::accent());
  painter.drawEllipse(QRectF(0, 0, diameter, diameter));
  const QRectF box((diameter - iconSize) / 2, (diameter - iconSize) / 2, iconSize, iconSize);
  MaterialIcon::paint(painter, _icon, box, Qt::white);
}

}  // namespace zelmor
