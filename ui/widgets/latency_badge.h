#pragma once

#include <QWidget>
#include <array>
#include <memory>

#include "ui/palette.h"
#include "ui/widgets/latency.h"
#include "ui/widgets/tween.h"

namespace zelmor {

// A latency as three signal bars and its caption in a pill 28 high: the pill in the tint at 10 %
// (6 % while measuring), the lit bars in the tint, the others in `ink` at 12 % and shrunk to 0.55
// unless a measurement runs, and the caption in the tint (`ink` at 35 % while measuring), Poppins
// 13 at weight 600 with digits in equal cells. A new latency moves bar i to its size and colour
// over 300 + 70 i ms on the pop spring.
class LatencyBadge : public QWidget {
  Q_OBJECT

public:
  static constexpr int height = 28;
  static constexpr qreal padding = 9;
  static constexpr qreal radius = 14;
  static constexpr qreal barWidth = 3.5;
  static constexpr qreal barGap = 2;
  static constexpr qreal barBox = 12;
  static constexpr qreal labelGap = 6;
  static constexpr qreal unlitScale = 0.55;

  explicit LatencyBadge(const Latency& latency, QWidget* parent = nullptr);

  void setLatency(const Latency& latency);
  const Latency& latency() const { return _latency; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  // The bar's full height when lit: 5 + 3.5 i.
  static qreal fullBarHeight(int bar) { return 5 + 3.5 * bar; }
  // The bar's height and colour as painted now.
  qreal barHeight(int bar) const;
  QColor barColor(int bar) const;
  QColor fillColor() const;
  QColor labelColor() const;

  static QFont labelFont();

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  struct Bar {
    Bar(Clock::Duration duration, const std::function<void()>& onFrame);
    Tween height;
    Tween mix;  // 0: `from`, 1: `to`
    ColorRole from;
    ColorRole to;
    int toKey = -1;
  };

  void aimBars(bool animate);

  Latency _latency;
  std::array<std::unique_ptr<Bar>, 3> _bars;
};

}  // namespace zelmor
