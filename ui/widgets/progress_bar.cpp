/*
 * Paints a rounded track and, over it, the part that span() returns: from 0 to the value, or a
 * moving segment when there is no value. Setting, showing and hiding lead to updateTicking, so the
 * listener is active only while the bar is both visible and indeterminate. A frame merely
 * repaints; the segment's place is computed from the listener's seconds.
 */
#include "ui/widgets/progress_bar.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/palette.h"

namespace zelmor {

ProgressBar::ProgressBar(QWidget* parent) : QWidget(parent), _frames([this] { update(); }) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(height);
}

QColor ProgressBar::trackColor() {
  return Palette::pick(0xFFF3F1F2, 0xFF232941);
}

void ProgressBar::setValue(std::optional<double> value) {
  // NaN becomes 0 first: clamp would let it through, and it would never equal itself in the check
  // below.
  if (value) value = std::clamp(std::isnan(*value) ? 0.0 : *value, 0.0, 1.0);
  if (value == _value) return;
  _value = value;
  updateTicking();
  update();
}

std::pair<double, double> ProgressBar::span() const {
  if (_value) return {0.0, *_value};
  // The segment enters at the left and leaves at the right, once per sweep.
  const double phase = std::fmod(_frames.seconds(), sweepSeconds) / sweepSeconds;
  // The head runs from 0 to 1.35: at phase 0.5 it is 0.675 and the span 0.325 to 0.675; at phase
  // 0.9 the span is cut to 0.865 to 1.
  const double head = phase * (1 + segmentShare);
  return {std::max(0.0, head - segmentShare), std::min(1.0, head)};
}

void ProgressBar::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  updateTicking();
}

void ProgressBar::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  updateTicking();
}

void ProgressBar::updateTicking() {
  _frames.setActive(isVisible() && isIndeterminate());
}

void ProgressBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // The constant `height` hides QWidget's method, hence the qualified call.
  const QRectF track(0, (QWidget::height() - height) / 2.0, width(), height);
  painter.setBrush(trackColor());
  painter.drawRoundedRect(track, radius, radius);
  const auto [start, end] = span();
  if (end <= start) return;
  painter.setBrush(Palette::accent());
  painter.drawRoundedRect(QRectF(track.left() + track.width() * start, track.top(),
                                 track.width() * (end - start), track.height()),
                          radius, radius);
}

}  // namespace zelmor
