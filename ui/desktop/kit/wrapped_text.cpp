/*
 * Breaks text into lines for a given width and paints them one below the other. `linesAt` does the
 * breaking for both the height calculation and the painting, so the two agree on the line count. A
 * resize recomputes the height needed and raises or lowers the minimum height to it.
 */
#include "ui/desktop/kit/wrapped_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QResizeEvent>
#include <QTextLayout>
#include <cmath>

#include "ui/palette.h"

namespace zelmor {

// A negative `maxLines` is lifted to 0 and so means unlimited.
WrappedText::WrappedText(const QString& text, std::function<TextStyle()> style, int maxLines,
                         Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent),
      _text(text),
      _style(std::move(style)),
      _maxLines(std::max(unlimited, maxLines)),
      _alignment(alignment) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Without this flag in the policy a layout would not ask for `heightForWidth`.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setAccessibleName(text);
}

// The lambda holds its own copy of the style, so the caller's object may go away.
WrappedText::WrappedText(const QString& text, const TextStyle& style, QWidget* parent,
                         Qt::Alignment alignment)
    : WrappedText(
          text, [style] { return style; }, unlimited, alignment, parent) {}

void WrappedText::setText(const QString& text) {
  _text = text;
  setAccessibleName(text);
  updateGeometry();
  update();
}

QStringList WrappedText::linesAt(int width) const {
  const QFont font = _style().font();
  const QFontMetricsF metrics(font);
  QTextLayout layout(_text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  QStringList lines;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // A line knows how much text it holds only once its width is set; a width of 0 or less is laid
    // out as 1.
    line.setLineWidth(std::max(1, width));
    // With a limit of 2 this is met on the second line, when one line is already collected.
    if (_maxLines != unlimited && lines.size() == _maxLines - 1) {
      // The last line takes the rest of the text and is cut to fit.
      lines << metrics.elidedText(_text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
      break;
    }
    // Trimming drops the space at which the line was broken, which would shift centred or
    // right-aligned text.
    lines << _text.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return lines;
}

int WrappedText::heightForWidth(int width) const {
  const qreal line = _style().linePixels();
  // The total is rounded, not each line: three lines of 20.3 need 61, not 63. An empty list still
  // takes one line's height.
  return static_cast<int>(std::ceil(line * std::max<qsizetype>(1, linesAt(width).size())));
}

QSize WrappedText::sizeHint() const {
  const TextStyle style = _style();
  const int width = static_cast<int>(std::ceil(QFontMetricsF(style.font()).horizontalAdvance(_text)));
  return QSize(width, static_cast<int>(std::ceil(style.linePixels())));
}

QSize WrappedText::minimumSizeHint() const {
  return QSize(0, sizeHint().height());
}

void WrappedText::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int needed = heightForWidth(event->size().width());
  // Setting the minimum starts another layout pass, so it is done only when the value changes.
  if (needed != minimumHeight()) setMinimumHeight(needed);
}

void WrappedText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const TextStyle style = _style();
  painter.setFont(style.font());
  painter.setPen(style.color ? *style.color : Palette::ink());
  const qreal lineHeight = style.linePixels();
  qreal top = 0;
  for (const QString& line : linesAt(width())) {
    painter.drawText(QRectF(0, top, width(), lineHeight), Qt::AlignVCenter | _alignment, line);
    top += lineHeight;
  }
}

}  // namespace zelmor
