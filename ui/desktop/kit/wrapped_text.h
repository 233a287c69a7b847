#pragma once

#include <QWidget>
#include <functional>

#include "ui/desktop/kit/ds.h"

namespace zelmor {

// Text painted in a kit text style over at most `maxLines` lines, wrapped at word breaks, the last
// line cut with an ellipsis. The style is read at every paint, so the text follows the theme; the
// height follows the width it is given.
class WrappedText : public QWidget {
  Q_OBJECT

public:
  WrappedText(const QString& text, std::function<TextStyle()> style, int maxLines,
              Qt::Alignment alignment = Qt::AlignLeading, QWidget* parent = nullptr);

  QString text() const { return _text; }
  void setText(const QString& text);
  // The lines shown at `width`, the last one elided when the text needs more.
  QStringList linesAt(int width) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString _text;
  std::function<TextStyle()> _style;
  int _maxLines;
  Qt::Alignment _alignment;
};

}  // namespace zelmor
