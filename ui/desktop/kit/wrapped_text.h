#pragma once

#include <QWidget>
#include <functional>

#include "ui/desktop/kit/ds.h"

namespace zelmor {

// Text painted in a kit text style, wrapped at word breaks over as many lines as it needs or at
// most `maxLines`, the last one then cut with an ellipsis. A style given as a function is read at
// every paint, so the text follows the theme; the height follows the width it is given. Whatever
// the text holds is shown as text, never as markup. It also keeps its minimum height at what its lines
// need at the width it got, for layouts that size by hints (a scroll area's).
class WrappedText : public QWidget {
  Q_OBJECT

public:
  static constexpr int unlimited = 0;

  WrappedText(const QString& text, std::function<TextStyle()> style, int maxLines = unlimited,
              Qt::Alignment alignment = Qt::AlignLeading, QWidget* parent = nullptr);
  // A fixed style, for views that are made anew when the theme changes.
  WrappedText(const QString& text, const TextStyle& style, QWidget* parent,
              Qt::Alignment alignment = Qt::AlignLeading);

  QString text() const { return _text; }
  void setText(const QString& text);
  // The lines shown at `width`, the last one elided when the text needs more than `maxLines`.
  QStringList linesAt(int width) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  QString _text;
  std::function<TextStyle()> _style;
  int _maxLines;
  Qt::Alignment _alignment;
};

}  // namespace zelmor
