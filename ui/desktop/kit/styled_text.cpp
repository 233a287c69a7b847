/*
 * Paints a single line of text in a style obtained by calling a stored function, both when
 * measuring and when painting. The hints tell the layout the full width and that it may give less,
 * in which case the paint step shortens the text.
 */
#include "ui/desktop/kit/styled_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "ui/palette.h"

namespace zelmor {

StyledText::StyledText(const QString& text, std::function<TextStyle()> style, QWidget* parent)
    : QWidget(parent), _text(text), _style(std::move(style)) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setAccessibleName(text);
}

void StyledText::setText(const QString& text) {
  _text = text;
  setAccessibleName(text);
  // The width hint depends on the text, so the layout must be told as well as the painter.
  updateGeometry();
  update();
}

QSize StyledText::sizeHint() const {
  const TextStyle style = _style();
  const qreal width = QFontMetricsF(style.font()).horizontalAdvance(_text);
  return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(style.linePixels())));
}

QSize StyledText::minimumSizeHint() const {
  return QSize(0, sizeHint().height());
}

void StyledText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const TextStyle style = _style();
  const QFont font = style.font();
  painter.setFont(font);
  // A style without a colour falls back to the theme's ink.
  painter.setPen(style.color ? *style.color : Palette::ink());
  const QString shown = QFontMetricsF(font).elidedText(_text, Qt::ElideRight, width());
  painter.drawText(QRectF(rect()), Qt::AlignVCenter | Qt::AlignLeading, shown);
}

}  // namespace zelmor
