/*
 * Measures and draws text with digits in equal cells. Both advance and paint walk the pieces that
 * eachRun cuts and add the same widths, so the measured width matches where drawing ends. The
 * width therefore depends on how many digits there are, not on which.
 */
#include "ui/widgets/tabular_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace zelmor {

namespace {

// ASCII digits only, the ones digitCell measures; QChar::isDigit would accept other scripts'
// digits too.
bool isDigit(QChar c) {
  return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Calls `run` for every piece of the text: a single digit, or a run of other characters.
template <typename Run>
void eachRun(const QString& text, Run run) {
  qsizetype start = 0;
  while (start < text.size()) {
    if (isDigit(text.at(start))) {
      run(text.mid(start, 1), true);
      ++start;
      continue;
    }
    qsizetype end = start;
    while (end < text.size() && !isDigit(text.at(end)))
      ++end;
    // For example, "12 ms" gives "1", "2" and " ms". Drawing the rest as one piece keeps the
    // font's kerning inside it.
    run(text.mid(start, end - start), false);
    start = end;
  }
}

}  // namespace

qreal TabularText::digitCell(const QFont& font) {
  const QFontMetricsF metrics(font);
  qreal widest = 0;
  for (char digit = '0'; digit <= '9'; ++digit)
    widest = std::max(widest, metrics.horizontalAdvance(QLatin1Char(digit)));
  return widest;
}

qreal TabularText::advance(const QFont& font, const QString& text) {
  const QFontMetricsF metrics(font);
  const qreal cell = digitCell(font);
  qreal width = 0;
  eachRun(text, [&](const QString& piece, bool digit) {
    width += digit ? cell : metrics.horizontalAdvance(piece);
  });
  return width;
}

void TabularText::paint(QPainter& painter, const QFont& font, const QPointF& origin, const QString& text) {
  const QFontMetricsF metrics(font);
  const qreal cell = digitCell(font);
  // Saved so that the caller's font is back after the drawing.
  painter.save();
  painter.setFont(font);
  qreal x = origin.x();
  eachRun(text, [&](const QString& piece, bool digit) {
    if (digit) {
      // Each digit sits in the middle of its cell.
      const qreal own = metrics.horizontalAdvance(piece);
      // In a cell 10 wide, a digit 6 wide is drawn 2 to the right of x, and x still moves on by
      // 10.
      painter.drawText(QPointF(x + (cell - own) / 2, origin.y()), piece);
      x += cell;
    } else {
      painter.drawText(QPointF(x, origin.y()), piece);
      x += metrics.horizontalAdvance(piece);
    }
  });
  painter.restore();
}

}  // namespace zelmor
