/*
 * Swaps a live child for a picture of it while a transform is in force, all driven by setLook. The
 * first look that needs painting takes the picture; later ones reuse it and change only the
 * transform in paintEvent, and a plain look drops it. A non-null `_hider` is the state: the live
 * child is invisible. A resize in that state takes the picture again.
 */
#include "ui/widgets/snapshot_host.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVBoxLayout>

namespace zelmor {

SnapshotHost::SnapshotHost(QWidget* child, QWidget* parent) : QWidget(parent), _child(child) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(child);
}

void SnapshotHost::setLook(const Look& look) {
  _look = look;
  if (look.isPlain()) {
    if (_hider) {
      _child->setGraphicsEffect(nullptr);  // deletes the effect
      _hider = nullptr;
      _snapshot = QImage();
    }
    update();
    return;
  }
  // Taken before the effect goes on, while the child still paints. A look that starts at opacity 0
  // puts this off until the opacity rises.
  if (_snapshot.isNull() && look.opacity > 0) takeSnapshot();
  if (!_hider) {
    // An effect of opacity 0 keeps the child in the layout and its focus where it is; only its
    // painting stops.
    _hider = new QGraphicsOpacityEffect;
    _hider->setOpacity(0);
    _child->setGraphicsEffect(_hider);
  }
  update();
}

void SnapshotHost::takeSnapshot() {
  // The snapshot stays null, so a later look can try again.
  if (_child->size().isEmpty()) return;
  const qreal ratio = devicePixelRatioF();
  // Sized in device pixels: a child of 100 by 40 at ratio 1.5 gives 150 by 60.
  QImage picture((QSizeF(_child->size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  picture.setDevicePixelRatio(ratio);
  // The effect would make the child render as nothing.
  if (_hider) _hider->setEnabled(false);
  _child->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
  if (_hider) _hider->setEnabled(true);
  _snapshot = picture;
}

void SnapshotHost::paintEvent(QPaintEvent*) {
  if (!_hider || _snapshot.isNull() || _look.opacity <= 0) return;
  QPainter painter(this);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  const QRectF area = _child->geometry();
  const QPointF centre = area.center();
  // Scaling happens about the child's centre; the offset lies outside the scale and is not shrunk
  // by it.
  painter.translate(centre + _look.offset);
  painter.scale(_look.scale, _look.scale);
  painter.translate(-centre);
  painter.setOpacity(std::min<qreal>(_look.opacity, 1));
  painter.drawImage(area.topLeft(), _snapshot);
}

void SnapshotHost::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The layout has already given the child its new size.
  if (_hider && !_snapshot.isNull()) {
    _snapshot = QImage();
    takeSnapshot();
  }
}

}  // namespace zelmor
