#pragma once

#include <functional>

#include "ui/widgets/snapshot_host.h"
#include "ui/widgets/tween.h"

namespace zelmor {

// Shrinks its child to `pressedScale` while a press is held on it and springs back on release;
// every change of the scale runs 260 ms on the snappy spring. A release inside runs `onTap`.
// The whole rectangle takes the press, also where the child draws nothing. Without a tap
// action it neither shrinks nor takes presses: they reach the child.
class PressScale : public SnapshotHost {
  Q_OBJECT

public:
  static constexpr Clock::Duration duration{260};

  PressScale(QWidget* child, std::function<void()> onTap, qreal pressedScale, QWidget* parent = nullptr);

  bool isPressed() const { return _pressed; }
  // The scale the child is drawn at now.
  qreal scale() const { return _scale.value(); }

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  void setPressed(bool pressed);
  void refresh();

  std::function<void()> _onTap;
  qreal _pressedScale;
  bool _pressed = false;
  Tween _scale;
};

}  // namespace zelmor
