/*
 * Paints a badge of fixed size whose colours come from callbacks run at each paint, so a plain
 * repaint is enough to pick up a changed palette.
 */
#include "ui/desktop/dashboard/square_badge.h"

#include <QPainter>

#include "ui/widgets/material_icon.h"

namespace zelmor {

SquareBadge::SquareBadge(const QString& icon, std::function<QColor()> fill, int size, qreal radius,
                         int iconSize, std::function<QColor()> iconColor, QWidget* parent)
    : QWidget(parent),
      _icon(icon),
      _fill(std::move(fill)),
      _iconColor(std::move(iconColor)),
      _radius(radius),
      _iconSize(iconSize) {
  setFixedSize(size, size);
}

void SquareBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(_fill());
  painter.drawRoundedRect(QRectF(rect()), _radius, _radius);
  // Divided by 2.0 to keep the half pixel: a 28 badge with a 17 icon gets an inset of 5.5, not 5.
  const qreal inset = (width() - _iconSize) / 2.0;
  MaterialIcon::paint(painter, _icon, QRectF(inset, inset, _iconSize, _iconSize),
                      _iconColor ? _iconColor() : QColor(Qt::white));
}

}  // namespace zelmor
