/*
 * Paints a disc with a letter below it. The size hint and the painting share the same two measures
 * and the same text style, so a change to one of these moves both.
 */
#include "ui/desktop/dashboard/day_mark.h"

#include <QPainter>
#include <cmath>

#include "ui/desktop/kit/ds.h"
#include "ui/palette.h"
#include "ui/widgets/material_icon.h"

namespace zelmor {

namespace {

constexpr int circle = 22;
constexpr int gap = 4;

// Sets the colour in both cases; paintEvent dereferences it without a check.
TextStyle initialStyle(bool protectedDay) {
  return {10, 400, 1.45, protectedDay ? Palette::amberText() : Palette::textSecondary()};
}

}  // namespace

DayMark::DayMark(const QString& initial, bool protectedDay, QWidget* parent)
    : QWidget(parent), _initial(initial), _protected(protectedDay) {
  setAccessibleName(initial);
}

QSize DayMark::sizeHint() const {
  // Rounded up so that a fractional line height isn't cut off: a line of 14.5 pixels gives 22 + 4
  // + 15 = 41.
  return QSize(circle, circle + gap + static_cast<int>(std::ceil(initialStyle(_protected).linePixels())));
}

void DayMark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Centred across the width but fixed to the top, so discs line up in a row. In a width of 40 it
  // starts at x = 9.
  const QRectF disc((width() - circle) / 2.0, 0, circle, circle);
  painter.setPen(Qt::NoPen);
  painter.setBrush(_protected ? Palette::amber() : Palette::elevated());
  painter.drawEllipse(disc);
  if (_protected)
    MaterialIcon::paint(painter, QStringLiteral("check"), disc.adjusted(4, 4, -4, -4), Qt::white, 600);
  const TextStyle style = initialStyle(_protected);
  painter.setFont(style.font());
  painter.setPen(*style.color);
  painter.drawText(QRectF(0, circle + gap, width(), style.linePixels()), Qt::AlignCenter, _initial);
}

}  // namespace zelmor
