/*
 * Turns mouse presses into a shrink and a tap. Press, move, release and hide all go through
 * setPressed, which starts the tween; the tween's frame callback runs refresh, which passes the
 * current scale to SnapshotHost as a look. Once the scale is back at exactly 1 the look is plain
 * and the live child shows again.
 */
#include "ui/widgets/press_scale.h"

#include <QMouseEvent>

#include "ui/widgets/spring_curve.h"

namespace zelmor {

PressScale::PressScale(QWidget* child, std::function<void()> onTap, qreal pressedScale, QWidget* parent)
    : SnapshotHost(child, parent),
      _onTap(std::move(onTap)),
      _pressedScale(pressedScale),
      _scale(1, duration, SpringCurve::snappy(), [this] { refresh(); }) {
  // With a tap action, mouse events pass through the child and land on this widget.
  if (_onTap) child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PressScale::mousePressEvent(QMouseEvent* event) {
  if (!_onTap || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  setPressed(true);
}

void PressScale::mouseMoveEvent(QMouseEvent* event) {
  // Leaving the rectangle while held cancels the tap.
  if (_pressed && !rect().contains(event->position().toPoint())) setPressed(false);
  if (!_onTap) event->ignore();
}

void PressScale::mouseReleaseEvent(QMouseEvent* event) {
  if (!_onTap || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  // Read before setPressed clears the flag. A press dragged out and back in stays cancelled, since
  // only a new press sets it again.
  const bool tapped = _pressed && rect().contains(event->position().toPoint());
  setPressed(false);
  if (tapped) {
    // The action may delete this view: it runs last, from a copy.
    const std::function<void()> onTap = _onTap;
    onTap();
  }
}

void PressScale::hideEvent(QHideEvent* event) {
  setPressed(false);
  SnapshotHost::hideEvent(event);
}

void PressScale::setPressed(bool pressed) {
  if (pressed == _pressed) return;
  _pressed = pressed;
  _scale.animateTo(pressed ? _pressedScale : 1.0);
  refresh();
}

void PressScale::refresh() {
  setLook(Look{_scale.value(), {}, 1});
}

}  // namespace zelmor
