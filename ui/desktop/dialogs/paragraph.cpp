/*
 * Measures and paints one wrapped text with the same font and flags, so the height given to a
 * layout fits the lines that are drawn.
 */
#include "ui/desktop/dialogs/paragraph.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "ui/palette.h"

namespace zelmor {

Paragraph::Paragraph(const QString& text, std::function<TextStyle()> style, Qt::Alignment alignment,
                     QWidget* parent)
    : QWidget(parent), _text(text), _style(std::move(style)), _alignment(alignment) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setAccessibleName(text);
}

void Paragraph::setText(const QString& text) {
  _text = text;
  setAccessibleName(text);
  // A new text can wrap to another number of lines, so the layout has to ask for the height again;
  // a repaint alone would keep the old one.
  updateGeometry();
  update();
}

int Paragraph::flags() const {
  return Qt::TextWordWrap | static_cast<int>(_alignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop;
}

int Paragraph::heightForWidth(int width) const {
  const QFontMetricsF metrics(_style().font());
  // The box is far taller than a text needs, so only the width limits it. The height is rounded up
  // below, so 40.2 becomes 41 and the last line isn't cut.
  const QRectF box = metrics.boundingRect(QRectF(0, 0, std::max(1, width), 100000), flags(), _text);
  return static_cast<int>(std::ceil(box.height()));
}

QSize Paragraph::sizeHint() const {
  return QSize(320, heightForWidth(320));
}

QSize Paragraph::minimumSizeHint() const {
  return QSize(0, QFontMetricsF(_style().font()).height());
}

void Paragraph::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const TextStyle style = _style();
  painter.setFont(style.font());
  painter.setPen(style.color ? *style.color : Palette::ink());
  painter.drawText(QRectF(rect()), flags(), _text);
}

}  // namespace zelmor
