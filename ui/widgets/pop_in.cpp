/*
 * Runs a one-time entrance: the first show starts the delay timer, the timer records the start and
 * turns on frame callbacks, and each frame derives the look from the elapsed time.
 */
#include "ui/widgets/pop_in.h"

#include <algorithm>
#include <cmath>

#include "ui/appearance.h"
#include "ui/widgets/easing.h"
#include "ui/widgets/spring_curve.h"

namespace zelmor {

PopIn::PopIn(QWidget* child, double delaySeconds, QWidget* parent)
    : SnapshotHost(child, parent),
      _delay(std::max<qint64>(0, std::llround(delaySeconds * 1000))),
      _delayTimer([this] { start(); }),
      _frames([this] { refresh(); }) {
  connect(&Appearance::current(), &Appearance::changed, this, [this] { refresh(); });
  // Applies the look for progress 0, so the child is already transparent before its delay ends.
  refresh();
}

double PopIn::progress() const {
  if (!_startedAt) return 0;
  const auto elapsed = Clock::current().monotonicNow() - *_startedAt;
  return std::clamp(std::chrono::duration<double>(elapsed) / std::chrono::duration<double>(duration), 0.0,
                    1.0);
}

SnapshotHost::Look PopIn::lookAt(double v) {
  if (v >= 1) return Look{};
  const double s = SpringCurve::pop()(v);
  // Opacity is full from v = 1/3, 300 ms in, while the spring still moves the child.
  return Look{0.94 + 0.06 * s, QPointF(0, (1 - s) * rise), Easing::easeOut(std::min(3 * v, 1.0))};
}

void PopIn::showEvent(QShowEvent* event) {
  SnapshotHost::showEvent(event);
  // Hiding and showing again does not replay the entrance.
  if (_shown) return;
  _shown = true;
  _delayTimer.start(_delay);
}

void PopIn::start() {
  _startedAt = Clock::current().monotonicNow();
  _frames.setActive(true);
  refresh();
}

void PopIn::refresh() {
  const double v = progress();
  if (v >= 1) _frames.setActive(false);
  // Reduced motion replaces just the look; progress keeps running underneath.
  setLook(Appearance::current().reduceMotion() ? Look{} : lookAt(v));
}

}  // namespace zelmor
