/*
 * Paints a checkable button by hand. The base class keeps the label and the checked state and
 * flips the state on a click; painting reads both back to draw the box, the focus ring and the
 * label.
 */
#include "ui/desktop/dialogs/tick_line.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "ui/desktop/kit/ds.h"
#include "ui/palette.h"
#include "ui/widgets/material_icon.h"

namespace zelmor {

namespace {
constexpr int gap = 10;
}

TickLine::TickLine(const QString& label, bool ticked, QWidget* parent) : QAbstractButton(parent) {
  setText(label);
  setCheckable(true);
  setChecked(ticked);
  // Tab alone gives the focus, so a click flips the line without bringing up the focus ring.
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(label);
}

QSize TickLine::sizeHint() const {
  const qreal textWidth = QFontMetricsF(DS::body().font()).horizontalAdvance(text());
  return QSize(boxSize + gap + static_cast<int>(std::ceil(textWidth)), 28);
}

void TickLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(0.5, (height() - boxSize) / 2.0 + 0.5, boxSize - 1, boxSize - 1);
  QPainterPath shape;
  shape.addRoundedRect(box, 5, 5);
  if (isChecked()) {
    painter.fillPath(shape, Palette::accent());
    MaterialIcon::paint(painter, QStringLiteral("check"), box.adjusted(2, 2, -2, -2), Qt::white, 700);
  } else {
    painter.setPen(QPen(Palette::textTertiary(), 1.5));
    painter.drawPath(shape);
  }
  if (hasFocus()) {
    painter.setPen(QPen(Palette::accent(), 1));
    painter.drawRoundedRect(box.adjusted(-2.5, -2.5, 2.5, 2.5), 7, 7);
  }
  const TextStyle style = DS::body();
  painter.setFont(style.font());
  painter.setPen(*style.color);
  const QRectF textBox(boxSize + gap, 0, width() - boxSize - gap, height());
  painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeading,
                   QFontMetricsF(style.font()).elidedText(text(), Qt::ElideRight, textBox.width()));
}

}  // namespace zelmor
