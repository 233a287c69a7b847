#pragma once

#include <QWidget>

#include "ui/widgets/frame_listener.h"

namespace zelmor {

// A circular progress indicator of no known end: an accent arc (stroke 2) that turns once a
// second on the frame ticker while it is visible.
class BusyRing : public QWidget {
  Q_OBJECT

public:
  static constexpr qreal stroke = 2;

  explicit BusyRing(int size, QWidget* parent = nullptr);

  // The arc's start angle now, in degrees.
  double angle() const;

protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  FrameListener _frames;
};

}  // namespace zelmor
