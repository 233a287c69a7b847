/*
 * Drives both halves of the fade from one tween, and the held picture doubles as the sign that a
 * fade is running.
 */
#include "ui/desktop/shell/page_fade.h"

#include <QPainter>

namespace zelmor {

PageFade::PageFade(QWidget* page, QImage outgoing, QWidget* parent)
    : SnapshotHost(page, parent),
      _outgoing(std::move(outgoing)),
      _fade(0, duration, Easing::linear, [this] { frame(); }) {
  setObjectName(QStringLiteral("pageFade"));
  if (_outgoing.isNull()) {
    _fade.jumpTo(1);
    return;
  }
  setLook(Look{1, QPointF(), 0});
  _fade.animateTo(1);
}

void PageFade::frame() {
  const qreal t = _fade.value();
  // Dropping the picture ends the fade and frees its memory.
  if (t >= 1) {
    _outgoing = QImage();
    setLook(Look{});
    return;
  }
  setLook(Look{1, QPointF(), t});
}

void PageFade::paintEvent(QPaintEvent* event) {
  // The old picture goes beneath the new page: at 0.25 it is drawn with opacity 0.75.
  if (!_outgoing.isNull()) {
    QPainter painter(this);
    painter.setOpacity(1 - _fade.value());
    painter.drawImage(QPointF(0, 0), _outgoing);
  }
  SnapshotHost::paintEvent(event);
}

}  // namespace zelmor
