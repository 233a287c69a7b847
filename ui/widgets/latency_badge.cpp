/*
 * Paints a latency as a pill with three bars and a caption; the bars move by tweens, while the
 * pill and the caption switch at once. setLatency stores the value and aimBars gives each bar a
 * new height and, where its colour step changes, a new colour run. Each tween frame asks for a
 * repaint, and paintEvent reads the heights and colours of that moment.
 */
#include "ui/widgets/latency_badge.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/fonts.h"
#include "ui/widgets/color_blend.h"
#include "ui/widgets/spring_curve.h"
#include "ui/widgets/tabular_text.h"

namespace zelmor {

namespace {

QColor unlitBar() {
  return ColorBlend::withOpacity(Palette::ink(), 0.12);
}

// Which colour a bar shows: 0 unlit, else 1 + the tint's step (none, green, amber, coral).
int colourKey(const Latency& latency, bool lit) {
  if (!lit) return 0;
  // These limits repeat those of Latency::tint: if they drifted apart, a lit bar could keep its
  // old tint after a change.
  const std::optional<int> ms = latency.milliseconds();
  return !ms ? 1 : *ms < 120 ? 2 : *ms < 250 ? 3 : 4;
}

Clock::Duration barDuration(int bar) {
  return Clock::Duration(300 + 70 * bar);
}

double pop(double t) {
  return SpringCurve::pop()(t);
}

}  // namespace

// Both colour ends start unlit, and toKey starts at -1, which no colour key equals, so the first
// aimBars sets every bar's colour.
LatencyBadge::Bar::Bar(Clock::Duration duration, const std::function<void()>& onFrame)
    : height(0, duration, &pop, onFrame), mix(1, duration, &pop, onFrame), from(&unlitBar), to(&unlitBar) {}

LatencyBadge::LatencyBadge(const Latency& latency, QWidget* parent) : QWidget(parent), _latency(latency) {
  for (int i = 0; i < 3; ++i)
    _bars[static_cast<std::size_t>(i)] = std::make_unique<Bar>(barDuration(i), [this] { update(); });
  aimBars(false);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont LatencyBadge::labelFont() {
  QFont font(Fonts::textFamily());
  font.setPixelSize(13);
  font.setWeight(QFont::DemiBold);
  return font;
}

void LatencyBadge::setLatency(const Latency& latency) {
  // An equal latency leaves the running tweens alone instead of aiming them again.
  if (latency == _latency) return;
  _latency = latency;
  aimBars(true);
  // The caption's width is part of the size hint, so the layout has to ask for it again.
  updateGeometry();
  update();
}

void LatencyBadge::aimBars(bool animate) {
  const int lit = _latency.litBars();
  for (int i = 0; i < 3; ++i) {
    Bar& bar = *_bars[static_cast<std::size_t>(i)];
    const bool isLit = i < lit;
    // While measuring, unlit bars stand at full height too: bar 1 is 8.5 high then, and 8.5 * 0.55
    // = 4.675 otherwise.
    const qreal height = fullBarHeight(i) * (isLit || _latency.measuring() ? 1 : unlitScale);
    const int key = colourKey(_latency, isLit);
    if (animate) {
      bar.height.animateTo(height);
    } else {
      bar.height.jumpTo(height);
    }
    // A move within one step, such as 80 to 100 ms with all bars lit, starts no colour run.
    if (key == bar.toKey) continue;
    // The role holds its own copy, because it becomes `from` in the next run, when _latency is
    // already another value.
    const Latency shown = _latency;
    bar.from = bar.to;
    bar.to = isLit ? ColorRole([shown] { return shown.tint(); }) : ColorRole(&unlitBar);
    bar.toKey = key;
    bar.mix.jumpTo(animate ? 0 : 1);
    bar.mix.animateTo(1);
  }
}

QSize LatencyBadge::sizeHint() const {
  const qreal bars = 3 * barWidth + 2 * barGap;
  // The fixed parts come to 9 + 14.5 + 6 + 9 = 38.5; rounding up keeps the caption from losing a
  // fraction of a pixel.
  const qreal width =
      padding + bars + labelGap + TabularText::advance(labelFont(), _latency.label()) + padding;
  return QSize(static_cast<int>(std::ceil(width)), height);
}

qreal LatencyBadge::barHeight(int bar) const {
  // A curve that dips below 0 must not give the painted rectangle a negative height.
  return std::max(0.0, _bars.at(static_cast<std::size_t>(bar))->height.value());
}

QColor LatencyBadge::barColor(int bar) const {
  const Bar& b = *_bars.at(static_cast<std::size_t>(bar));
  return ColorBlend::mixed(b.from(), b.to(), b.mix.value());
}

QColor LatencyBadge::fillColor() const {
  return ColorBlend::withOpacity(_latency.tint(), _latency.measuring() ? 0.06 : 0.10);
}

QColor LatencyBadge::labelColor() const {
  return _latency.measuring() ? ColorBlend::withOpacity(Palette::ink(), 0.35) : _latency.tint();
}

void LatencyBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF pill(0, 0, width(), height);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fillColor());
  painter.drawRoundedRect(pill, radius, radius);

  // Laid out from the start edge: right to left the bars stand on the right.
  const bool mirrored = layoutDirection() == Qt::RightToLeft;
  // In a mirrored badge 70 wide, the first bar (x 9, width 3.5) starts at 57.5.
  const auto startAt = [this, mirrored](qreal x, qreal w) { return mirrored ? width() - x - w : x; };
  // The bars share a bottom edge at (28 + 12) / 2 = 20, so the tallest, 12 high, is centred in the
  // pill.
  const qreal bottom = (height + barBox) / 2;
  for (int i = 0; i < 3; ++i) {
    const qreal h = barHeight(i);
    painter.setBrush(barColor(i));
    painter.drawRoundedRect(
        QRectF(startAt(padding + i * (barWidth + barGap), barWidth), bottom - h, barWidth, h), 1.5, 1.5);
  }

  const QFont font = labelFont();
  const QFontMetricsF metrics(font);
  const QString label = _latency.label();
  // Centres ascent plus descent in the pill: 14 and 5 would put the baseline at 4.5 + 14 = 18.5.
  const qreal baseline = (height - (metrics.ascent() + metrics.descent())) / 2 + metrics.ascent();
  painter.setPen(labelColor());
  TabularText::paint(
      painter, font,
      QPointF(startAt(padding + 3 * barWidth + 2 * barGap + labelGap, TabularText::advance(font, label)),
              baseline),
      label);
}

}  // namespace zelmor
