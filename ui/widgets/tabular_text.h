#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QString>

class QPainter;

namespace zelmor {

// Text whose digits stand in cells as wide as the font's widest digit, so figures that change
// (a latency, a percentage) keep their width. Poppins has no tabular-figures feature that Qt could
// select, so the cells are laid out here; every other run of characters keeps its own advance.
class TabularText {
public:
  // The width of one digit cell.
  static qreal digitCell(const QFont& font);
  // The width the text takes.
  static qreal advance(const QFont& font, const QString& text);
  // Draws the text with its baseline starting at `origin`.
  static void paint(QPainter& painter, const QFont& font, const QPointF& origin, const QString& text);
};

}  // namespace zelmor
