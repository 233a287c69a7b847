/*
 * Draws the check mark through one static routine, which the widget's own paint event also uses.
 */
#include "ui/widgets/picked_check.h"

#include <QPainter>
#include <cmath>

#include "ui/palette.h"
#include "ui/widgets/material_icon.h"

namespace zelmor {

PickedCheck::PickedCheck(qreal diameter, QWidget* parent) : QWidget(parent), _diameter(diameter) {
  setFixedSize(sizeHint());
}

QSize PickedCheck::sizeHint() const {
  // Rounded up so that a fractional diameter is not cut off: 20.5 gives a side of 21, while
  // paintEvent still draws the circle at 20.5.
  const int side = static_cast<int>(std::ceil(_diameter));
  return QSize(side, side);
}

void PickedCheck::paint(QPainter& painter, const QRectF& box) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Palette::accentGradient(box));
  painter.drawEllipse(box);
  const qreal size = box.width() * 0.62;
  const QRectF iconBox(box.center().x() - size / 2, box.center().y() - size / 2, size, size);
  // A weight of 600 or more makes MaterialIcon thicken the outline.
  MaterialIcon::paint(painter, QStringLiteral("check"), iconBox, Qt::white, 900);
  painter.restore();
}

void PickedCheck::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint(painter, QRectF(0, 0, _diameter, _diameter));
}

}  // namespace zelmor
