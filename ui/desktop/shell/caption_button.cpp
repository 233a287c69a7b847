/*
 * Paints a flat window button whose look depends on two flags, the fixed danger and the changing
 * hover. Entering and leaving set the hover flag and ask for a repaint; painting then takes both
 * colours from the public getters, so these tell what is drawn.
 */
#include "ui/desktop/shell/caption_button.h"

#include <QPainter>

#include "ui/palette.h"
#include "ui/widgets/material_icon.h"

namespace zelmor {

CaptionButton::CaptionButton(const QString& icon, std::function<void()> onTap, bool danger, int iconSize,
                             QWidget* parent)
    : QAbstractButton(parent), _icon(icon), _danger(danger), _iconSize(iconSize) {
  setFixedSize(buttonSize);
  setFocusPolicy(Qt::NoFocus);  // window buttons never take the keyboard from the page
  setAttribute(Qt::WA_Hover);
  // An empty function is left unconnected, since calling it would throw.
  if (onTap) connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
}

QColor CaptionButton::background() const {
  // Fully transparent, so what lies behind the button shows.
  if (!_hovered) return QColor(0, 0, 0, 0);
  if (_danger) return QColor::fromRgba(dangerRed);
  QColor veil = Palette::ink();
  veil.setAlphaF(0.06f);
  return veil;
}

QColor CaptionButton::iconColor() const {
  return _hovered && _danger ? QColor(0xFF, 0xFF, 0xFF) : Palette::ink();
}

void CaptionButton::enterEvent(QEnterEvent* event) {
  _hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void CaptionButton::leaveEvent(QEvent* event) {
  _hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void CaptionButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(rect(), background());
  // Centres the icon: at size 16 in the 46 × 40 button, the box starts at (15, 12).
  const QRectF box(QPointF(width() - _iconSize, height() - _iconSize) / 2, QSizeF(_iconSize, _iconSize));
  MaterialIcon::paint(painter, _icon, box, iconColor());
}

}  // namespace zelmor
