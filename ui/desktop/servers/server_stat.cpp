/*
 * Draws one figure as a card with two stacked lines of text, the value over its caption. Both
 * texts are set at construction, where they also form the accessible name, and each paint cuts
 * them to the width at hand.
 */
#include "ui/desktop/servers/server_stat.h"

#include <QFontMetricsF>
#include <QPainter>

#include "ui/desktop/kit/d_card.h"
#include "ui/desktop/kit/desktop_theme.h"
#include "ui/desktop/kit/ds.h"
#include "ui/palette.h"

namespace zelmor {

ServerStat::ServerStat(const QString& value, const QString& label, std::optional<QColor> color,
                       QWidget* parent)
    : QWidget(parent), _value(value), _label(label), _color(std::move(color)) {
  setAccessibleName(label + QLatin1Char(' ') + value);
}

void ServerStat::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF box = QRectF(rect());
  DCard::paintCard(painter, box, DCard::defaultColor(), DCard::defaultBorderColor());
  // At the hinted height of 58, the insets of 10 above and below leave 38, which is exactly the 22
  // of the value line plus the 16 of the caption.
  const QRectF inner = box.adjusted(7, 10, -5, -10);
  const QFont valueFont = DesktopTheme::textFont(13, 700);
  painter.setFont(valueFont);
  painter.setPen(_color.value_or(Palette::ink()));
  painter.drawText(QRectF(inner.left(), inner.top(), inner.width(), 22), Qt::AlignLeading | Qt::AlignVCenter,
                   QFontMetricsF(valueFont).elidedText(_value, Qt::ElideRight, inner.width()));
  const QFont labelFont = DesktopTheme::textFont(11, 400);
  painter.setFont(labelFont);
  painter.setPen(Palette::textSecondary());
  painter.drawText(QRectF(inner.left(), inner.top() + 22, inner.width(), 16),
                   Qt::AlignLeading | Qt::AlignVCenter,
                   QFontMetricsF(labelFont).elidedText(_label, Qt::ElideRight, inner.width()));
}

}  // namespace zelmor
