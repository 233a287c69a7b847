/*
 * Sizes and paints a small rounded label for one server load class. The constructor stores the
 * class and fixes the size policy, so a layout holds the widget at sizeHint(). That hint measures
 * the title with the same font and text that paintEvent() draws, so the two must change together.
 * Icon name, title and colours are looked up from the class when needed rather than stored.
 */
#include "ui/widgets/load_pill.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "ui/fonts.h"
#include "ui/widgets/material_icon.h"
#include "ui/widgets/server_load_looks.h"

namespace zelmor {

LoadPill::LoadPill(ServerLoad load, QWidget* parent) : QWidget(parent), _load(load) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString LoadPill::iconName() const {
  return _load == ServerLoad::down ? QStringLiteral("wifi_off") : QStringLiteral("people");
}

QFont LoadPill::titleFont() {
  QFont font(Fonts::textFamily());
  font.setPixelSize(11);
  font.setWeight(QFont::DemiBold);
  return font;
}

QSize LoadPill::sizeHint() const {
  // Rounding up keeps a fractional title from being cut: a title 40.3 wide needs 8 + 11 + 4 + 40.3
  // + 8 = 71.3, so the hint is 72.
  const qreal title = QFontMetricsF(titleFont()).horizontalAdvance(ServerLoadLooks::title(_load));
  return QSize(static_cast<int>(std::ceil(padding + iconSize + iconGap + title + padding)), height);
}

void LoadPill::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor fill = ServerLoadLooks::tint(_load);
  // Scales the tint's own alpha instead of replacing it, so a translucent tint stays
  // proportionally fainter.
  fill.setAlphaF(fill.alphaF() * 0.12f);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(QRectF(0, 0, width(), height), radius, radius);

  const QColor text = ServerLoadLooks::textColor(_load);
  const QFont font = titleFont();
  const QString title = ServerLoadLooks::title(_load);
  const qreal titleWidth = QFontMetricsF(font).horizontalAdvance(title);
  const bool mirrored = layoutDirection() == Qt::RightToLeft;
  // Maps a left-to-right position to its mirror image: in a pill 72 wide, the icon at 8 with width
  // 11 moves to 72 - 8 - 11 = 53.
  const auto startAt = [this, mirrored](qreal x, qreal w) { return mirrored ? width() - x - w : x; };
  MaterialIcon::paint(painter, iconName(),
                      QRectF(startAt(padding, iconSize), (height - iconSize) / 2, iconSize, iconSize), text);
  // Line height 1.1: the title's box is 1.1 times its size, centred in the pill.
  const qreal lineHeight = 1.1 * font.pixelSize();
  painter.setFont(font);
  painter.setPen(text);
  painter.drawText(QRectF(startAt(padding + iconSize + iconGap, titleWidth), (height - lineHeight) / 2,
                          titleWidth + 1, lineHeight),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, title);
}

}  // namespace zelmor
