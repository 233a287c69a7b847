#pragma once

#include <QImage>

#include "ui/widgets/snapshot_host.h"
#include "ui/widgets/tween.h"

namespace zelmor {

// Holds one step's content and, when it came in place of another, cross-fades from a picture of
// the old content into the new one over 220 ms; the live content shows once the fade is over.
class StepFade : public SnapshotHost {
  Q_OBJECT

public:
  static constexpr Clock::Duration duration{220};

  // A null `previous` shows the content at once.
  StepFade(QWidget* content, QImage previous, QWidget* parent = nullptr);

  bool isFading() const { return !_previous.isNull(); }
  // How far the new content shows now, 0 to 1.
  qreal progress() const { return _progress.value(); }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void step();

  QImage _previous;
  Tween _progress;
};

}  // namespace zelmor
