/*
 * Turns a progress value into an opacity and a scale and hands both to the snapshot host, which
 * paints the panel with them.
 */
#include "ui/desktop/dialogs/overlay_motion.h"

#include <algorithm>

#include "ui/widgets/easing.h"

namespace zelmor {

namespace {

double easeOutCubic(double t) {
  const double rest = 1 - t;
  return 1 - rest * rest * rest;
}

}  // namespace

OverlayMotion::OverlayMotion(QWidget* panel, qreal scaleFrom, QWidget* parent)
    : SnapshotHost(panel, parent), _scaleFrom(scaleFrom) {}

SnapshotHost::Look OverlayMotion::lookAt(double v, qreal scaleFrom) {
  const double t = std::clamp(v, 0.0, 1.0);
  Look look;
  look.opacity = Easing::easeOut(t);
  // With `scaleFrom` 0.97 and t 0.5 the cubic gives 0.875, so the scale is 0.97 + 0.03 * 0.875 =
  // 0.99625.
  look.scale = scaleFrom + (1 - scaleFrom) * easeOutCubic(t);
  return look;
}

void OverlayMotion::setProgress(double progress) {
  _progress = progress;
  setLook(lookAt(progress, _scaleFrom));
}

}  // namespace zelmor
