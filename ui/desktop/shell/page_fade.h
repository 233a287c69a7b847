#pragma once

#include <QImage>

#include "ui/widgets/snapshot_host.h"
#include "ui/widgets/tween.h"

namespace zelmor {

// Holds the shown page and brings it in over the picture of the page it replaces: for 160 ms the
// old picture fades out while a snapshot of the new page fades in; then the live page shows.
// Without an old picture the page shows at once.
class PageFade : public SnapshotHost {
  Q_OBJECT

public:
  static constexpr Clock::Duration duration = std::chrono::milliseconds(160);

  PageFade(QWidget* page, QImage outgoing, QWidget* parent = nullptr);

  bool isFading() const { return !_outgoing.isNull(); }
  // The new page's opacity now (1 once the fade is over).
  qreal progress() const { return _fade.value(); }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void frame();

  QImage _outgoing;
  Tween _fade;
};

}  // namespace zelmor
