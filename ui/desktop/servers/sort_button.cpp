/*
 * Draws a flat button made of a text and an arrow, with a veil behind them while the pointer is
 * over it. sizeHint() and paintEvent() add up the same padding, text width and gap, so they have
 * to change together.
 */
#include "ui/desktop/servers/sort_button.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "ui/desktop/kit/desktop_theme.h"
#include "ui/palette.h"
#include "ui/widgets/material_icon.h"

namespace zelmor {

namespace {

constexpr qreal sidePadding = 12;
constexpr qreal arrowSize = 18;

QFont labelFont() {
  return DesktopTheme::textFont(13, 600);
}

}  // namespace

SortButton::SortButton(const QString& label, QWidget* parent) : QAbstractButton(parent) {
  setText(label);
  setAccessibleName(label);
  setCursor(Qt::PointingHandCursor);
  // A click leaves the keyboard focus where it was.
  setFocusPolicy(Qt::NoFocus);
}

QSize SortButton::sizeHint() const {
  // A text 60.3 wide gives 60.3 + 4 + 18 + 24 = 106.3, rounded up to 107 so that the arrow keeps
  // its full padding.
  const qreal width = QFontMetricsF(labelFont()).horizontalAdvance(text()) + 4 + arrowSize + 2 * sidePadding;
  return QSize(static_cast<int>(std::ceil(width)), buttonHeight);
}

void SortButton::enterEvent(QEnterEvent* event) {
  _hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void SortButton::leaveEvent(QEvent* event) {
  _hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void SortButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (_hovered) {
    QColor veil = Palette::ink();
    veil.setAlphaF(Palette::dark() ? 0.07f : 0.05f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(veil);
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
  }
  const QFontMetricsF metrics(labelFont());
  const qreal textWidth = metrics.horizontalAdvance(text());
  painter.setFont(labelFont());
  painter.setPen(Palette::textSecondary());
  // The extra 1 is slack for rounding, so the last letter isn't clipped.
  painter.drawText(QRectF(sidePadding, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
  MaterialIcon::paint(painter, QStringLiteral("expand_more"),
                      QRectF(sidePadding + textWidth + 4, (height() - arrowSize) / 2, arrowSize, arrowSize),
                      Palette::textSecondary());
}

}  // namespace zelmor
