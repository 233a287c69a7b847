/*
 * Cross-fades by painting the old picture at 1 - progress beneath the new content; a tween drives
 * step(), and a null picture starts it at 1.
 */
#include "ui/desktop/wizard/step_fade.h"

#include <QPainter>

namespace zelmor {

StepFade::StepFade(QWidget* content, QImage previous, QWidget* parent)
    : SnapshotHost(content, parent),
      _previous(std::move(previous)),
      _progress(_previous.isNull() ? 1 : 0, duration, Easing::easeOut, [this] { step(); }) {
  if (_previous.isNull()) return;
  setLook({1, {}, 0});
  _progress.animateTo(1);
}

void StepFade::step() {
  const qreal shown = _progress.value();
  // Dropping the picture at 1 ends isFading() and frees its pixels.
  if (shown >= 1) _previous = QImage();
  setLook({1, {}, shown});
}

void StepFade::paintEvent(QPaintEvent* event) {
  if (!_previous.isNull()) {
    QPainter painter(this);
    painter.setOpacity(1 - _progress.value());
    painter.drawImage(QPointF(0, 0), _previous);
  }
  SnapshotHost::paintEvent(event);
}

}  // namespace zelmor
