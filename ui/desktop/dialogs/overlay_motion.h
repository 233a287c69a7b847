#pragma once

#include "ui/widgets/snapshot_host.h"

namespace zelmor {

// The panel of an overlay as its entrance and exit draw it: at progress v (0 hidden, 1 in place)
// the panel fades with the ease-out of v and grows from `scaleFrom` to 1 with the cubic ease-out
// of v, painted from a snapshot while it moves.
class OverlayMotion : public SnapshotHost {
  Q_OBJECT

public:
  OverlayMotion(QWidget* panel, qreal scaleFrom, QWidget* parent = nullptr);

  void setProgress(double progress);
  double progress() const { return _progress; }

  // The look at progress `v` for a panel that grows from `scaleFrom`.
  static Look lookAt(double v, qreal scaleFrom);

private:
  qreal _scaleFrom;
  double _progress = 1;
};

}  // namespace zelmor
