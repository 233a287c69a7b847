#pragma once

#include <QWidget>
#include <functional>

#include "ui/desktop/kit/ds.h"

namespace zelmor {

// A line of text painted in a kit text style; the style is read again at every paint, so the
// text follows the theme. It is cut with an ellipsis when the room is short.
class StyledText : public QWidget {
  Q_OBJECT

public:
  StyledText(const QString& text, std::function<TextStyle()> style, QWidget* parent = nullptr);

  QString text() const { return _text; }
  void setText(const QString& text);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString _text;
  std::function<TextStyle()> _style;
};

}  // namespace zelmor
