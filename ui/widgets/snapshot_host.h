#pragma once

#include <QImage>
#include <QPointF>
#include <QWidget>

class QGraphicsOpacityEffect;

namespace zelmor {

// Widgets cannot be scaled, moved by a fraction of a pixel or faded as a group, so motion that
// transforms a whole composite view (a press, an entrance) is painted from a snapshot: while the
// look is anything but plain, the host paints a picture of its child with the look's transform
// and opacity and keeps the live child invisible (it stays in place, laid out and focusable);
// once the look is plain again the live child shows. The child fills the host, and the host
// takes its size from the child.
class SnapshotHost : public QWidget {
  Q_OBJECT

public:
  explicit SnapshotHost(QWidget* child, QWidget* parent = nullptr);

  // How the child is drawn: scaled about its centre, then moved by `offset`, at `opacity`.
  struct Look {
    qreal scale = 1;
    QPointF offset;
    qreal opacity = 1;

    bool isPlain() const { return scale == 1 && offset.isNull() && opacity >= 1; }
  };

  QWidget* child() const { return _child; }
  Look look() const { return _look; }
  // Whether the live child is hidden behind a snapshot (or, at opacity 0, behind nothing).
  bool showsSnapshot() const { return _hider != nullptr; }

protected:
  void setLook(const Look& look);

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void takeSnapshot();

  QWidget* _child;
  Look _look;
  QImage _snapshot;
  QGraphicsOpacityEffect* _hider = nullptr;  // owned by the child while set
};

}  // namespace zelmor
