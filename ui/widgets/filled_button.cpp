/*
 * Draws a push button by hand and reports its size to layouts. sizeHint measures the label in the
 * widget's font, and paintEvent draws in that same font, ending the label in an ellipsis when the
 * layout gave less width than it needs. Text, clicks and the down state come from QAbstractButton.
 */
#include "ui/widgets/filled_button.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "ui/fonts.h"
#include "ui/palette.h"

namespace zelmor {

namespace {

// Multiplies the alpha the colour already has: 0.5 at opacity 0.12 gives 0.06.
QColor withOpacity(QColor color, qreal opacity) {
  color.setAlphaF(color.alphaF() * opacity);
  return color;
}

}  // namespace

FilledButton::FilledButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
  setText(text);
  setFont(labelFont());
  // Makes Qt repaint on enter and leave, which the hover veil depends on.
  setAttribute(Qt::WA_Hover);
  // A click leaves no focus veil behind: focus comes from the keyboard only.
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QFont FilledButton::labelFont() {
  QFont font(Fonts::textFamily());
  font.setPixelSize(17);
  font.setWeight(QFont::DemiBold);
  return font;
}

QSize FilledButton::sizeHint() const {
  const QFontMetricsF metrics(font());
  const int width = static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + 2 * horizontalPadding;
  const int height = std::max(minimumHeight, static_cast<int>(std::ceil(metrics.height())) + 16);
  return QSize(width, height);
}

QSize FilledButton::minimumSizeHint() const {
  // A layout may squeeze the button to 56 wide, which leaves 8 for the text between the paddings.
  return QSize(minimumHeight, sizeHint().height());
}

void FilledButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF area = rect();
  const qreal radius = area.height() / 2;
  QPainterPath stadium;
  stadium.addRoundedRect(area, radius, radius);

  const bool enabled = isEnabled();
  const QColor background = enabled ? Palette::accent() : withOpacity(Palette::ink(), 0.12);
  const QColor label = enabled ? QColor(0xFF, 0xFF, 0xFF) : withOpacity(Palette::ink(), 0.38);
  painter.fillPath(stadium, background);
  if (enabled) {
    // One veil is chosen, not a sum: press comes first, then focus, then hover, so a focused
    // button under the mouse gets 0.10.
    const qreal veil = isDown() ? 0.10 : hasFocus() ? 0.10 : underMouse() ? 0.08 : 0;
    if (veil > 0) painter.fillPath(stadium, withOpacity(label, veil));
  }

  painter.setPen(label);
  painter.setFont(font());
  const QRectF textArea = area.adjusted(horizontalPadding, 0, -horizontalPadding, 0);
  const QString shown = QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, textArea.width());
  painter.drawText(textArea, Qt::AlignCenter, shown);
}

}  // namespace zelmor
