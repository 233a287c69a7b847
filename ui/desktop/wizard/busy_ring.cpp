/*
 * Draws a ring that turns clockwise once a second while visible. Showing and hiding the widget
 * start and stop _frames, whose callback asks for a repaint, and paintEvent() takes the start of
 * the arc from angle().
 */
#include "ui/desktop/wizard/busy_ring.h"

#include <QPainter>
#include <cmath>

#include "ui/palette.h"

namespace zelmor {

namespace {

constexpr double turnSeconds = 1.0;
constexpr int arcDegrees = 270;

}  // namespace

BusyRing::BusyRing(int size, QWidget* parent) : QWidget(parent), _frames([this] { update(); }) {
  setFixedSize(size, size);
}

// Keeps only the fraction of the turns, so the result runs from 0 to just under 360: 2.25 seconds
// leaves 0.25 turns, which is 90 degrees.
double BusyRing::angle() const {
  const double turns = _frames.seconds() / turnSeconds;
  return 360.0 * (turns - std::floor(turns));
}

void BusyRing::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The pen is centred on its line, so the inset keeps the outer half inside the widget.
  const qreal half = stroke / 2;
  const QRectF ring = QRectF(rect()).adjusted(half, half, -half, -half);
  QColor track = Palette::accent();
  track.setAlphaF(0.18f);
  painter.setPen(QPen(track, stroke));
  painter.drawEllipse(ring);
  QPen arc(Palette::accent(), stroke);
  arc.setCapStyle(Qt::RoundCap);
  painter.setPen(arc);
  // Qt counts angles anticlockwise in sixteenths of a degree; the ring turns clockwise.
  painter.drawArc(ring, static_cast<int>(-angle() * 16), arcDegrees * 16);
}

void BusyRing::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  _frames.setActive(true);
}

void BusyRing::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  _frames.setActive(false);
}

}  // namespace zelmor
