/*
 * Draws a capsule whose size is measured once from its text, while its colour is asked for at
 * every paint. Measuring and painting assume the same row of padding, icon, gap, text and padding,
 * so they have to change together.
 */
#include "ui/desktop/dialogs/status_pill.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "ui/desktop/kit/ds.h"
#include "ui/widgets/material_icon.h"

namespace zelmor {

namespace {
constexpr int pillHeight = 30;
constexpr int icon = 16;
constexpr int padX = 12;
constexpr int gap = 6;

QFont pillFont() {
  return DS::captionStrong().font();
}
}  // namespace

StatusPill::StatusPill(const QString& text, std::function<QColor()> color, QWidget* parent)
    : QWidget(parent), _text(text), _color(std::move(color)) {
  // `sizeHint` reads `_text`, which the initialiser list has set by now.
  setFixedSize(sizeHint());
  setAccessibleName(text);
}

QSize StatusPill::sizeHint() const {
  const qreal textWidth = QFontMetricsF(pillFont()).horizontalAdvance(_text);
  // A text 50.3 wide counts as 51, so the pill is 24 + 16 + 6 + 51 = 97 wide.
  return QSize(padX * 2 + icon + gap + static_cast<int>(std::ceil(textWidth)), pillHeight);
}

void StatusPill::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor colour = _color();
  QColor tint = colour;
  // Only this copy becomes translucent; the shield and the text keep the full colour.
  tint.setAlphaF(0.12);
  painter.setPen(Qt::NoPen);
  painter.setBrush(tint);
  painter.drawRoundedRect(QRectF(rect()), pillHeight / 2.0, pillHeight / 2.0);
  MaterialIcon::paint(painter, QStringLiteral("shield"), QRectF(padX, (pillHeight - icon) / 2.0, icon, icon),
                      colour);
  painter.setFont(pillFont());
  painter.setPen(colour);
  painter.drawText(QRectF(padX + icon + gap, 0, width() - padX * 2 - icon - gap, height()),
                   Qt::AlignVCenter | Qt::AlignLeading, _text);
}

}  // namespace zelmor
