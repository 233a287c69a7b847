#pragma once

#include <QPoint>
#include <QWidget>
#include <optional>

namespace zelmor {

// An area of the frameless window that moves it: a pointer drag that starts on it (or on a child
// that leaves the press to it) asks the window controller for a system move. What its child
// handles itself stays the child's. Without a child it is 40 high and takes the width it is
// given; with one it takes the child's size.
class DragToMoveAreaBox : public QWidget {
  Q_OBJECT

public:
  static constexpr int emptyHeight = 40;

  explicit DragToMoveAreaBox(QWidget* child = nullptr, QWidget* parent = nullptr);

  QWidget* child() const { return _child; }

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  QWidget* _child;
  std::optional<QPoint> _pressedAt;
};

}  // namespace zelmor
