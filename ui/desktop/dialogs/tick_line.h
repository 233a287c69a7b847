#pragma once

#include <QAbstractButton>

namespace zelmor {

// A tick box and its label on one line; a click anywhere on the line (or Space while it has the
// focus) flips it.
class TickLine : public QAbstractButton {
  Q_OBJECT

public:
  static constexpr int boxSize = 18;

  TickLine(const QString& label, bool ticked, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& position) const override { return rect().contains(position); }
};

}  // namespace zelmor
