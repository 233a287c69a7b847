#pragma once

#include <QWidget>
#include <functional>

#include "ui/desktop/kit/ds.h"

namespace zelmor {

// Text in a kit style, wrapped at word boundaries over as many lines as it needs; the style (and
// with it the colour) is read at every paint, so it follows the theme.
class Paragraph : public QWidget {
  Q_OBJECT

public:
  Paragraph(const QString& text, std::function<TextStyle()> style, Qt::Alignment alignment = Qt::AlignLeading,
            QWidget* parent = nullptr);

  QString text() const { return _text; }
  void setText(const QString& text);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  int flags() const;

  QString _text;
  std::function<TextStyle()> _style;
  Qt::Alignment _alignment;
};

}  // namespace zelmor
