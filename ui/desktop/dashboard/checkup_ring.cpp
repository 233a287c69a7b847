/*
 * Paints a full track, then an arc for the share done, then the percentage, all derived from the
 * two counts fixed at construction.
 */
#include "ui/desktop/dashboard/checkup_ring.h"

#include <QPainter>
#include <cmath>

#include "ui/desktop/kit/ds.h"
#include "ui/palette.h"

namespace zelmor {

// A total below 1 is raised to 1, because label() and the arc both divide by it.
CheckupRing::CheckupRing(int done, int total, QWidget* parent)
    : QWidget(parent), _done(done), _total(std::max(1, total)) {
  setFixedSize(diameter, diameter);
  setAccessibleName(label());
}

QString CheckupRing::label() const {
  return QString::number(std::lround(_done * 100.0 / _total)) + u'%';
}

void CheckupRing::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  constexpr qreal stroke = 4;
  // The pen is centred on its path, so the ring is inset by half the stroke: 38 becomes 34, and
  // the outer edge just touches the widget's.
  const QRectF ring = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Palette::elevated(), stroke));
  painter.drawEllipse(ring);
  painter.setPen(QPen(Palette::accent(), stroke, Qt::SolidLine, Qt::RoundCap));
  // Clockwise from the top: Qt counts angles anticlockwise in sixteenths of a degree.
  const int span = -static_cast<int>(std::lround(360.0 * 16 * _done / _total));
  // Starts at twelve o'clock. Three of four gives a span of -4320, three quarters of the 5760
  // units in a circle. A zero span is skipped so that the round cap can't leave a dot.
  if (span != 0) painter.drawArc(ring, 90 * 16, span);
  TextStyle style = DS::captionStrong();
  style.size = 10;
  painter.setFont(style.font());
  painter.setPen(*style.color);
  painter.drawText(QRectF(rect()), Qt::AlignCenter, label());
}

}  // namespace zelmor
