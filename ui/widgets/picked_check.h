#pragma once

#include <QWidget>

namespace zelmor {

// The mark of the picked item: a circle of the given diameter filled with the accent gradient,
// holding a white check at 0.62 of the diameter in the heaviest weight.
class PickedCheck : public QWidget {
  Q_OBJECT

public:
  explicit PickedCheck(qreal diameter, QWidget* parent = nullptr);

  qreal diameter() const { return _diameter; }
  QSize sizeHint() const override;

  // Paints the mark in `box` (a square), for views that draw it themselves.
  static void paint(QPainter& painter, const QRectF& box);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  qreal _diameter;
};

}  // namespace zelmor
