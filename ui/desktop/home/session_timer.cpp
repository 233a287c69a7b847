/*
 * Paints one line of time text centred in the widget and reports the size it needs. showTime()
 * stores the text and the flag, then asks for a new layout or just a repaint. sizeHint() and
 * paintEvent() both measure through widthOf(), so the space asked for and the text drawn agree.
 */
#include "ui/desktop/home/session_timer.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "ui/desktop/kit/desktop_theme.h"
#include "ui/palette.h"
#include "ui/widgets/tabular_text.h"

namespace zelmor {

namespace {

constexpr int fontSize = 56;
constexpr qreal lineHeight = 1.1;

}  // namespace

SessionTimer::SessionTimer(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QFont SessionTimer::font() {
  QFont font = DesktopTheme::textFont(fontSize, 700);
  font.setLetterSpacing(QFont::AbsoluteSpacing, -1);
  return font;
}

qreal SessionTimer::widthOf(const QString& text) {
  return TabularText::advance(font(), text);
}

void SessionTimer::showTime(const QString& text, bool lit) {
  if (text == _text && lit == _lit) return;
  // True for a shorter text as well. Digits share one width, so "09:59" to "10:00" needs no new
  // layout, while "59:59" to "1:00:00" does.
  const bool wider = text.size() != _text.size();
  _text = text;
  _lit = lit;
  setAccessibleName(text);
  if (wider) updateGeometry();
  update();
}

QSize SessionTimer::sizeHint() const {
  // Rounded up so nothing is cut: the height is 56 * 1.1 = 61.6, thus 62.
  return QSize(static_cast<int>(std::ceil(widthOf(_text))),
               static_cast<int>(std::ceil(fontSize * lineHeight)));
}

void SessionTimer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const QFont font = SessionTimer::font();
  QColor colour = _lit ? Palette::ink() : Palette::textTertiary();
  // Scales the colour's own alpha, so an opaque colour ends at 0.35.
  if (!_lit) colour.setAlphaF(colour.alphaF() * 0.35f);
  painter.setPen(colour);
  const QFontMetricsF metrics(font);
  const qreal width = widthOf(_text);
  // Text is placed by its baseline: the font's box is centred, then the ascent leads down from its
  // top.
  const qreal baseline = (height() - metrics.height()) / 2 + metrics.ascent();
  TabularText::paint(painter, font, QPointF((this->width() - width) / 2, baseline), _text);
}

}  // namespace zelmor
