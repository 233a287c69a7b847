#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

namespace zelmor {

// One Material Icons glyph in a colour read at paint time, on an optional rounded square of
// another colour (the glyph then at 0.6 of the side).
class Glyph : public QWidget {
  Q_OBJECT

public:
  using Colour = std::function<QColor()>;

  Glyph(const QString& icon, Colour color, int size, Colour square = {}, QWidget* parent = nullptr);

  QString icon() const { return _icon; }
  QSize sizeHint() const override { return QSize(_size, _size); }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString _icon;
  Colour _color;
  Colour _square;
  int _size;
};

}  // namespace zelmor
