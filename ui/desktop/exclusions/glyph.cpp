/*
 * Paints one Material icon over a fixed square, calling the colour function on each paint, so a
 * changed palette shows at the next repaint.
 */
#include "ui/desktop/exclusions/glyph.h"

#include <QPainter>

#include "ui/widgets/material_icon.h"

namespace zelmor {

Glyph::Glyph(const QString& icon, int size, std::function<QColor()> color, QWidget* parent)
    : QWidget(parent), _icon(icon), _color(std::move(color)) {
  setFixedSize(size, size);
  // Clicks go through to the widget underneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Glyph::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  MaterialIcon::paint(painter, _icon, QRectF(rect()), _color());
}

}  // namespace zelmor
