/*
 * Combines the base button's press signals with a scale animation and a custom painting. Pressing
 * and releasing set the tween's target, the tween's callback asks for a repaint, and paintEvent
 * reads the current scale. The circle's rectangle is the shared geometry: painting and hit testing
 * both start from it.
 */
#include "ui/widgets/circle_icon_button.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/palette.h"
#include "ui/widgets/box_shadow.h"
#include "ui/widgets/material_icon.h"
#include "ui/widgets/spring_curve.h"

namespace zelmor {

namespace {

constexpr qreal glyphSize = 21;

QColor withOpacity(QColor color, qreal opacity) {
  color.setAlphaF(color.alphaF() * opacity);
  return color;
}

}  // namespace

CircleIconButton::CircleIconButton(const QString& icon, const QString& label, std::function<void()> onTap,
                                   QWidget* parent)
    : QAbstractButton(parent),
      _icon(icon),
      _scale(1, std::chrono::milliseconds(260), SpringCurve::snappy(), [this] { update(); }) {
  setAccessibleName(label);
  setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Without a callback the button still animates and emits clicked.
  if (onTap) connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
  connect(this, &QAbstractButton::pressed, this, [this] { _scale.animateTo(pressedScale); });
  connect(this, &QAbstractButton::released, this, [this] { _scale.animateTo(1); });
}

QRect CircleIconButton::circleRect() const {
  const QMargins margins = shadowMargins();
  return QRect(margins.left(), margins.top(), diameter, diameter);
}

// 44 plus margins of 12 + 12 across and 8 + 16 down gives 68 × 68.
QSize CircleIconButton::sizeHint() const {
  const QMargins margins = shadowMargins();
  return QSize(diameter + margins.left() + margins.right(), diameter + margins.top() + margins.bottom());
}

bool CircleIconButton::hitButton(const QPoint& position) const {
  return circleRect().contains(position);
}

void CircleIconButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Floating point keeps the centre exact at (34, 30); the integer rectangle's centre would be
  // (33, 29).
  const QRectF circle = circleRect();
  const QPointF centre = circle.center();
  // Scaling works about the origin, so the centre is moved there and back, and the shadow, disc
  // and icon shrink in place.
  painter.translate(centre);
  painter.scale(_scale.value(), _scale.value());
  painter.translate(-centre);

  QPainterPath disc;
  disc.addEllipse(circle);
  BoxShadow::paint(painter, disc, withOpacity(Palette::shadow(), 0.10), QPointF(0, 4), 12);
  painter.fillPath(disc, Palette::white());
  if (Palette::dark()) {
    // The ring lies inside the circle, as a border does.
    painter.setPen(QPen(Palette::edge(), 1));
    painter.setBrush(Qt::NoBrush);
    // A 1-pixel pen straddles its path, so half a pixel of inset keeps the whole stroke within the
    // circle.
    painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
  }
  const QRectF iconBox(centre.x() - glyphSize / 2, centre.y() - glyphSize / 2, glyphSize, glyphSize);
  MaterialIcon::paint(painter, _icon, iconBox, withOpacity(Palette::ink(), 0.75));
}

}  // namespace zelmor
