/*
 * Draws a button as bare text, leaving clicks and keys to QAbstractButton. paintEvent reads the
 * hover, focus and pressed states afresh instead of tracking them, and sizeHint measures the plain
 * font.
 */
#include "ui/widgets/text_button.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "ui/fonts.h"
#include "ui/palette.h"

namespace zelmor {

namespace {
constexpr int verticalPadding = 8;
}

TextButton::TextButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
  setText(text);
  setFont(labelFont());
  // Makes Qt repaint when the pointer enters or leaves, which the underline depends on.
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont TextButton::labelFont() {
  QFont font(Fonts::textFamily());
  font.setPixelSize(14);
  font.setWeight(QFont::DemiBold);
  return font;
}

QSize TextButton::sizeHint() const {
  const QFontMetricsF metrics(font());
  // Rounded up so that the label is not cut: text 50.3 wide and 20.4 high gives 53 by 37.
  return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + 2,
               static_cast<int>(std::ceil(metrics.height())) + 2 * verticalPadding);
}

void TextButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // A copy: the widget's own font stays without underline.
  QFont shown = font();
  shown.setUnderline(underMouse() || hasFocus());
  painter.setFont(shown);
  QColor colour = Palette::accent();
  if (isDown()) colour.setAlphaF(colour.alphaF() * 0.7f);
  painter.setPen(colour);
  painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

}  // namespace zelmor
