#pragma once

#include <optional>

#include "core/runtime/timer.h"
#include "ui/widgets/frame_listener.h"
#include "ui/widgets/snapshot_host.h"

namespace zelmor {

// Brings its child in with a fade, a rise and a slight growth: once shown, it waits the delay
// (rounded to whole milliseconds), then runs 900 ms. At progress v, with s the pop spring at v,
// the child is drawn at the ease-out of min(3v, 1) opacity, moved down by (1 - s) × 22 and scaled
// by 0.94 + 0.06 s about its centre; s overshoots, so the child rises and grows slightly past its
// place before settling. While the platform asks for reduced motion the child shows plainly.
// A view destroyed before its delay ends never starts.
class PopIn : public SnapshotHost {
  Q_OBJECT

public:
  static constexpr Clock::Duration duration{900};
  static constexpr qreal rise = 22;

  PopIn(QWidget* child, double delaySeconds, QWidget* parent = nullptr);

  bool hasStarted() const { return _startedAt.has_value(); }
  // The entrance's progress, 0 until it starts, 1 once it has run.
  double progress() const;

  // The look at progress `v`.
  static Look lookAt(double v);

protected:
  void showEvent(QShowEvent* event) override;

private:
  void start();
  void refresh();

  Clock::Duration _delay;
  Timer _delayTimer;
  std::optional<Clock::Instant> _startedAt;
  FrameListener _frames;
  bool _shown = false;
};

}  // namespace zelmor
