/*
 * Draws one line of text as a clickable link and turns a left press and release inside it into a
 * call of the stored callback. The enter and leave handlers keep `_hovered`, and each change asks
 * for a repaint that adds or drops the underline.
 */
#include "ui/desktop/kit/link_text.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "ui/desktop/kit/ds.h"

namespace zelmor {

LinkText::LinkText(const QString& text, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _text(text), _onTap(std::move(onTap)) {
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(text);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize LinkText::sizeHint() const {
  const TextStyle style = DS::link();
  // Rounded up, since a fractional advance cut to an int would leave the text short of room.
  return QSize(static_cast<int>(std::ceil(QFontMetricsF(style.font()).horizontalAdvance(_text))),
               static_cast<int>(std::ceil(style.linePixels())));
}

void LinkText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const TextStyle style = DS::link();
  QFont font = style.font();
  font.setUnderline(_hovered);
  painter.setFont(font);
  painter.setPen(*style.color);
  painter.drawText(QRectF(rect()), Qt::AlignVCenter | Qt::AlignLeading, _text);
}

void LinkText::enterEvent(QEnterEvent*) {
  _hovered = true;
  update();
}

void LinkText::leaveEvent(QEvent*) {
  _hovered = false;
  update();
}

void LinkText::mousePressEvent(QMouseEvent* event) {
  _pressed = event->button() == Qt::LeftButton;
  event->accept();
}

void LinkText::mouseReleaseEvent(QMouseEvent* event) {
  // Both halves must be left-button and the release inside the rectangle, so dragging off the link
  // cancels the tap.
  const bool tapped =
      _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  _pressed = false;
  event->accept();
  if (tapped && _onTap) _onTap();
}

}  // namespace zelmor
