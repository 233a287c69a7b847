/*
 * Paints a flat fill and, in the dark theme, a gradient over its top, below a child that the
 * layout stretches over the whole widget. The colour function is called at each paint, not stored
 * as a result.
 */
#include "ui/widgets/screen_background.h"

#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

namespace zelmor {

ScreenBackground::ScreenBackground(QWidget* child, ColorRole color, QWidget* parent)
    : QWidget(parent), _child(child), _color(std::move(color)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(child);
}

void ScreenBackground::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), _color ? _color() : Palette::screen());
  if (!Palette::dark()) return;
  const QRectF band(0, 0, width(), glowHeight);
  QLinearGradient glow(band.topLeft(), band.bottomLeft());
  glow.setColorAt(0, QColor::fromRgba(0xFF141B3D));
  // Alpha 0 lets the fill show through at the bottom of the band, so the glow ends without an
  // edge.
  glow.setColorAt(1, QColor::fromRgba(0x000B0E1A));
  painter.fillRect(band, glow);
}

}  // namespace zelmor
