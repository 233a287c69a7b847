/*
 * Paints one row across the widget's middle: a height of 9 puts the line on row 4, a height of 1
 * on row 0.
 */
#include "ui/desktop/dialogs/hairline.h"

#include <QPainter>

#include "ui/palette.h"

namespace zelmor {

Hairline::Hairline(int height, QWidget* parent) : QWidget(parent) {
  setFixedHeight(height);
  setMinimumWidth(12);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Hairline::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(QRect(0, height() / 2, width(), 1), Palette::hairline());
}

}  // namespace zelmor
