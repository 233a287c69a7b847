#pragma once

#include <QWidget>
#include <optional>

#include "ui/widgets/frame_listener.h"

namespace zelmor {

// A thin progress bar 6 high with round ends: the track in the elevated colours, the bar in
// `accent`. With a value it fills that share of the track; without one it is indeterminate: a
// segment sweeps across the track, moved by the frame ticker while the bar is visible.
class ProgressBar : public QWidget {
  Q_OBJECT

public:
  static constexpr int height = 6;
  static constexpr qreal radius = 3;
  // One sweep of the indeterminate segment.
  static constexpr double sweepSeconds = 1.4;
  static constexpr double segmentShare = 0.35;

  explicit ProgressBar(QWidget* parent = nullptr);

  // A share from 0 to 1, or none: indeterminate.
  void setValue(std::optional<double> value);
  std::optional<double> value() const { return _value; }
  bool isIndeterminate() const { return !_value.has_value(); }
  // The painted bar's span as shares of the track, [start, end].
  std::pair<double, double> span() const;

  static QColor trackColor();

  QSize sizeHint() const override { return QSize(200, height); }

protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  void updateTicking();

  std::optional<double> _value = 0.0;
  FrameListener _frames;
};

}  // namespace zelmor
