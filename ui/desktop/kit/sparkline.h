#pragma once

#include <QPainterPath>
#include <QSizeF>
#include <QWidget>
#include <vector>

namespace zelmor {

// A small line chart: the values scaled to the largest between 2 above the bottom and 2 below the
// top, joined by curves that leave and enter every point level; stroked 1.6 wide with round caps.
class Sparkline : public QWidget {
  Q_OBJECT

public:
  static constexpr qreal strokeWidth = 1.6;

  Sparkline(std::vector<double> values, QColor color, QWidget* parent = nullptr);

  void setValues(std::vector<double> values);
  const std::vector<double>& values() const { return _values; }
  // For a theme change: the colour is a value of the theme it was made in.
  void setColor(QColor color);

  // The chart's path for a canvas; empty with fewer than two values.
  static QPainterPath path(const std::vector<double>& values, QSizeF size);
  static void paint(QPainter& painter, QSizeF size, const std::vector<double>& values, const QColor& color);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  std::vector<double> _values;
  QColor _color;
};

}  // namespace zelmor
