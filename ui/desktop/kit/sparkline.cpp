/*
 * Turns a series of numbers into a smooth curve scaled to its canvas and strokes it. The widget's
 * paint event passes its values and colour to the static `paint`, which gets the geometry from
 * `path`; the setters replace the data and ask for a repaint.
 */
#include "ui/desktop/kit/sparkline.h"

#include <QPainter>
#include <algorithm>

namespace zelmor {

Sparkline::Sparkline(std::vector<double> values, QColor color, QWidget* parent)
    : QWidget(parent), _values(std::move(values)), _color(color) {}

void Sparkline::setColor(QColor color) {
  _color = std::move(color);
  update();
}

void Sparkline::setValues(std::vector<double> values) {
  _values = std::move(values);
  update();
}

QPainterPath Sparkline::path(const std::vector<double>& values, QSizeF size) {
  QPainterPath path;
  // A single value would make the division by `size() - 1` below a division by zero.
  if (values.size() < 2) return path;
  const double w = size.width();
  const double h = size.height();
  const double largest = *std::max_element(values.begin(), values.end());
  const auto pointAt = [&](std::size_t i) {
    const double x = static_cast<double>(i) * w / static_cast<double>(values.size() - 1);
    // At a height of 20 the largest value lands at y 2 and zero at y 18; with nothing above zero
    // the line stays flat at 18.
    const double y = largest > 0 ? (h - 2) - (values[i] / largest) * (h - 4) : h - 2;
    return QPointF(x, y);
  };
  QPointF previous = pointAt(0);
  path.moveTo(previous);
  for (std::size_t i = 1; i < values.size(); ++i) {
    const QPointF current = pointAt(i);
    // Both control points sit halfway across, each at its own end's height: from (0, 18) to (10,
    // 2) they are (5, 18) and (5, 2).
    const double middle = (previous.x() + current.x()) / 2;
    path.cubicTo(QPointF(middle, previous.y()), QPointF(middle, current.y()), current);
    previous = current;
  }
  return path;
}

void Sparkline::paint(QPainter& painter, QSizeF size, const std::vector<double>& values,
                      const QColor& color) {
  const QPainterPath line = path(values, size);
  if (line.isEmpty()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(color, strokeWidth);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(line);
  painter.restore();
}

void Sparkline::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint(painter, QSizeF(size()), _values, _color);
}

}  // namespace zelmor
