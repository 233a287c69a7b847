#pragma once

#include <QColor>
#include <QMargins>
#include <QWidget>
#include <functional>

namespace zelmor {

// A card: corner radius 12, a fill (default `white`), a 1-pixel border (default `edge` in the
// dark theme, `hairline` in the light one) and the card shadow, around its child with padding.
// Colours are read at paint time.
class DCard : public QWidget {
  Q_OBJECT

public:
  using Colour = std::function<QColor()>;
  static constexpr qreal radius = 12;

  DCard(QWidget* child, QMargins padding, Colour color = {}, Colour borderColor = {},
        QWidget* parent = nullptr);

  QWidget* child() const { return _child; }
  void setColors(Colour color, Colour borderColor);

  static QColor defaultColor();
  static QColor defaultBorderColor();
  // Paints a card's background, border and shadow into `box`.
  static void paintCard(QPainter& painter, const QRectF& box, const QColor& color, const QColor& border);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QWidget* _child;
  Colour _color;
  Colour _borderColor;
};

}  // namespace zelmor
