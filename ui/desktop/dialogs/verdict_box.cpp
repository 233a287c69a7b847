/*
 * Draws the verdict on one line, with a second line only when an address to strike through was
 * given. Measuring and painting test the same optional, so the height fits what is drawn. The
 * background comes from the tint callback but the icon and text colours from the protected flag,
 * so a caller has to pass a tint that suits the flag.
 */
#include "ui/desktop/dialogs/verdict_box.h"

#include <QFontMetricsF>
#include <QPainter>

#include "ui/desktop/kit/ds.h"
#include "ui/palette.h"
#include "ui/widgets/material_icon.h"

namespace zelmor {

namespace {
constexpr int pad = 12;
constexpr int icon = 18;
constexpr int line = 20;
}  // namespace

VerdictBox::VerdictBox(bool protectedNow, const QString& text, std::optional<QString> struck,
                       std::function<QColor()> tint, QWidget* parent)
    : QWidget(parent),
      _protected(protectedNow),
      _text(text),
      _struck(std::move(struck)),
      _tint(std::move(tint)) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setAccessibleName(text);
}

QSize VerdictBox::sizeHint() const {
  // 12 * 2 + 20 = 44 high without a struck address, 64 with one.
  return QSize(300, pad * 2 + line + (_struck ? line : 0));
}

void VerdictBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor tint = _tint();
  tint.setAlphaF(0.10);
  painter.setPen(Qt::NoPen);
  painter.setBrush(tint);
  painter.drawRoundedRect(QRectF(rect()), 12, 12);
  const QColor ink = _protected ? Palette::greenText() : Palette::coralText();
  // The icon is 2 lower than the line, so it moves down by 1 to sit in its middle.
  MaterialIcon::paint(painter, _protected ? QStringLiteral("visibility_off") : QStringLiteral("visibility"),
                      QRectF(pad, pad + (line - icon) / 2.0, icon, icon), ink);
  QFont font = DS::captionStrong().font();
  painter.setFont(font);
  painter.setPen(ink);
  const qreal left = pad + icon + 10;
  // The text starts at 12 + 18 + 10 = 40; a box 300 wide leaves it 300 - 40 - 12 = 248.
  const QRectF textBox(left, pad, width() - left - pad, line);
  painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeading,
                   QFontMetricsF(font).elidedText(_text, Qt::ElideRight, textBox.width()));
  if (_struck) {
    font = DS::caption().font();
    font.setStrikeOut(true);
    painter.setFont(font);
    painter.setPen(Palette::textSecondary());
    painter.drawText(QRectF(left, pad + line, textBox.width(), line), Qt::AlignVCenter | Qt::AlignLeading,
                     *_struck);
  }
}

}  // namespace zelmor
