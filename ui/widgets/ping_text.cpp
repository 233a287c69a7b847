/*
 * Shows a latency and cross-fades when its wording changes. setLatency keeps the old value and
 * text and restarts the tween, whose callback requests repaints; sizeHint and paintEvent then take
 * both texts into account until the fade ends.
 */
#include "ui/widgets/ping_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "l10n/l10n.h"
#include "ui/fonts.h"
#include "ui/palette.h"
#include "ui/widgets/tabular_text.h"

namespace zelmor {

// The fade starts at 1, so the first text shows at once with nothing fading out.
PingText::PingText(const Latency& latency, int fontSize, QWidget* parent)
    : QWidget(parent),
      _latency(latency),
      _previous(latency),
      _fontSize(fontSize),
      _fade(1, fadeDuration, &Easing::linear, [this] { update(); }) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString PingText::textOf(const Latency& latency) {
  if (latency.measuring()) return L10n::serversPingMeasuring();
  if (!latency.milliseconds()) return QStringLiteral("\u2014");
  return L10n::vPNPing(*latency.milliseconds());
}

QColor PingText::colorOf(const Latency& latency) {
  const std::optional<int> ms = latency.milliseconds();
  if (!ms) {
    QColor color = Palette::ink();
    // Scales the alpha that the ink colour already has instead of replacing it.
    color.setAlphaF(color.alphaF() * 0.35f);
    return color;
  }
  if (*ms < 100) return Palette::green();
  if (*ms < 300) return Palette::amber();
  return Palette::coral();
}

QFont PingText::textFont() const {
  QFont font(Fonts::textFamily());
  font.setPixelSize(std::max(1, _fontSize));
  font.setWeight(QFont::DemiBold);
  return font;
}

void PingText::setLatency(const Latency& latency) {
  if (latency == _latency) return;
  // Taken before _latency is overwritten, because the fade needs the old wording.
  const QString before = textOf(_latency);
  _previous = _latency;
  _latency = latency;
  // Compares texts, not values: a new latency that reads the same is repainted without a fade.
  if (textOf(latency) != before) {
    _previousText = before;
    // A change in mid-fade starts again from 0, and the text that was still fading out is dropped.
    _fade.jumpTo(0);
    _fade.animateTo(1);
  }
  updateGeometry();
  update();
}

QSize PingText::sizeHint() const {
  const QFont font = textFont();
  qreal width = TabularText::advance(font, textOf(_latency));
  // Keeps room for the wider of the two texts while both are visible.
  if (_fade.isRunning()) width = std::max(width, TabularText::advance(font, _previousText));
  return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(QFontMetricsF(font).height())));
}

void PingText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QFont font = textFont();
  const QFontMetricsF metrics(font);
  // Centres the line vertically: height 20 with a line of 16 and an ascent of 12 puts the baseline
  // at 2 + 12 = 14.
  const qreal baseline = (height() - metrics.height()) / 2 + metrics.ascent();
  const bool mirrored = layoutDirection() == Qt::RightToLeft;
  const auto draw = [&](const QString& text, const QColor& color, qreal opacity) {
    if (opacity <= 0) return;
    const qreal x = mirrored ? width() - TabularText::advance(font, text) : 0;
    painter.setOpacity(opacity);
    painter.setPen(color);
    TabularText::paint(painter, font, QPointF(x, baseline), text);
  };
  const double t = std::clamp(_fade.value(), 0.0, 1.0);
  if (t < 1) draw(_previousText, colorOf(_previous), 1 - t);
  draw(textOf(_latency), colorOf(_latency), t);
}

}  // namespace zelmor
