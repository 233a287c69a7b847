/*
 * Measures and paints one line of text centred on a rounded, tinted pill. Measuring and painting
 * take the font from the same function, so the hinted width fits what is drawn.
 */
#include "ui/desktop/wizard/no_protection_pill.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "ui/desktop/kit/desktop_theme.h"
#include "ui/palette.h"

namespace zelmor {

namespace {

constexpr qreal padding = 14;

QFont pillFont() {
  return DesktopTheme::textFont(13, 600);
}

}  // namespace

NoProtectionPill::NoProtectionPill(const QString& text, QWidget* parent)
    : QWidget(parent), _text(QStringLiteral("●  ") + text) {
  // The accessible name leaves out the bullet, which is only drawn.
  setAccessibleName(text);
}

QColor NoProtectionPill::textColor() {
  return Palette::pick(0xFFC2383A, 0xFFFF8F8F);
}

QSize NoProtectionPill::sizeHint() const {
  // A text 120.3 wide gives 148.3, rounded up to 149 so the text is not squeezed.
  const qreal width = QFontMetricsF(pillFont()).horizontalAdvance(_text) + 2 * padding;
  return QSize(static_cast<int>(std::ceil(width)), pillHeight);
}

void NoProtectionPill::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor fill = Palette::coral();
  // Only the fill is translucent; the text keeps its full colour.
  fill.setAlphaF(0.12f);
  QPainterPath pill;
  const QRectF box(rect());
  // Half the height as radius makes the ends semicircles: 14 at height 28.
  pill.addRoundedRect(box, box.height() / 2, box.height() / 2);
  painter.fillPath(pill, fill);
  painter.setFont(pillFont());
  painter.setPen(textColor());
  painter.drawText(box, Qt::AlignCenter, _text);
}

}  // namespace zelmor
