/*
 * Draws a small key cap with a text label, or with an icon when the label is the return arrow.
 * Measuring and painting are static and need just the label, so other code can reserve widthFor()
 * and call paint() in its own paint event. The widget adds a fixed size and an accessible name to
 * these two.
 */
#include "ui/desktop/kit/kbd.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "ui/desktop/kit/desktop_theme.h"
#include "ui/palette.h"
#include "ui/widgets/material_icon.h"

namespace zelmor {

namespace {

constexpr qreal horizontalPadding = 6;
constexpr qreal radius = 5;
constexpr qreal iconSize = 13;

QColor white(qreal opacity) {
  QColor color(0xFF, 0xFF, 0xFF);
  color.setAlphaF(static_cast<float>(opacity));
  return color;
}

QFont labelFont() {
  return DesktopTheme::textFont(11, 600);
}

}  // namespace

Kbd::Kbd(const QString& label, bool onAccent, QWidget* parent)
    : QWidget(parent), _label(label), _onAccent(onAccent) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(label);
}

bool Kbd::isReturnKey(const QString& label) {
  return label == QStringLiteral("↵");
}

qreal Kbd::widthFor(const QString& label) {
  const qreal content = isReturnKey(label) ? iconSize : QFontMetricsF(labelFont()).horizontalAdvance(label);
  // A short label gets a cap at least as wide as it is high. The return icon asks for 13 + 2 * 6 =
  // 25.
  return std::max<qreal>(capHeight, content + 2 * horizontalPadding);
}

void Kbd::paint(QPainter& painter, const QRectF& box, const QString& label, bool onAccent) {
  // Saved and restored so that the caller's pen, brush and font survive.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor background = onAccent ? white(0.2) : Palette::elevated();
  const QColor border = onAccent ? white(0.25) : Palette::hairline();
  const QColor text = onAccent ? QColor(0xFF, 0xFF, 0xFF) : Palette::textSecondary();
  QPainterPath cap;
  // The inset puts the 1-pixel border on whole pixels and inside the box.
  cap.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  painter.fillPath(cap, background);
  painter.setPen(QPen(border, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(cap);
  if (isReturnKey(label)) {
    // The icon has a fixed size and is centred by hand, while drawText() centres a label itself.
    const QRectF iconBox(box.center().x() - iconSize / 2, box.center().y() - iconSize / 2, iconSize,
                         iconSize);
    MaterialIcon::paint(painter, QStringLiteral("keyboard_return"), iconBox, text);
  } else {
    painter.setFont(labelFont());
    painter.setPen(text);
    painter.drawText(box, Qt::AlignCenter, label);
  }
  painter.restore();
}

QSize Kbd::sizeHint() const {
  // Rounded up, as a cast alone could make the cap narrower than its label needs.
  return QSize(static_cast<int>(std::ceil(widthFor(_label))), capHeight);
}

void Kbd::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The height is capHeight and not height(), so a taller widget keeps the cap's shape, at its
  // top.
  paint(painter, QRectF(0, 0, width(), capHeight), _label, _onAccent);
}

}  // namespace zelmor
