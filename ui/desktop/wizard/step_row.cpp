/*
 * Paints one sidebar row entirely in paintEvent, from a position, a label and a place; there are
 * no child widgets. The geometry is worked out left to right and then passed through mirrored()
 * with the widget, while setPlace() is the one way the look changes after construction.
 */
#include "ui/desktop/wizard/step_row.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "ui/desktop/kit/desktop_theme.h"
#include "ui/desktop/kit/ds.h"
#include "ui/desktop/wizard/mirrored.h"
#include "ui/palette.h"
#include "ui/widgets/box_shadow.h"
#include "ui/widgets/material_icon.h"

namespace zelmor {

namespace {

constexpr qreal inset = 8;
constexpr qreal labelGap = 10;
constexpr qreal ringWidth = 1.5;
constexpr qreal cardRadius = 8;

}  // namespace

StepRow::StepRow(int position, const QString& label, Place place, QWidget* parent)
    : QWidget(parent), _position(position), _label(label), _place(place) {
  setFixedHeight(rowHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAccessibleName(label);
}

void StepRow::setPlace(Place place) {
  // An unchanged place returns before update(), so setting every row on each step change repaints
  // just the rows that differ.
  if (place == _place) return;
  _place = place;
  update();
}

void StepRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Two pixels off the top and bottom leave a 34-pixel card in the 38-pixel row.
  const QRectF box = QRectF(rect()).adjusted(0, 2, 0, -2);
  if (_place == Place::current) {
    QPainterPath card;
    card.addRoundedRect(box, cardRadius, cardRadius);
    if (const auto shadow = DS::cardShadow())
      BoxShadow::paint(painter, card, shadow->color, QPointF(shadow->dx, shadow->dy), shadow->blurRadius);
    painter.fillPath(card, Palette::white());
  }

  const QRectF ring =
      mirrored(*this, QRectF(box.left() + inset, box.center().y() - circle / 2.0, circle, circle));
  // Taken before mirroring, as the label's rectangle is computed unmirrored too: the ring spans 8
  // to 30, the label starts at 40, and in a 184-pixel row it gets 136 pixels.
  const qreal ringEnd = box.left() + inset + circle;
  // A literal white, because Palette::white() turns dark navy in the dark theme and would lose the
  // check and the number on their coloured circles.
  const QColor white(0xFF, 0xFF, 0xFF);
  switch (_place) {
    case Place::before:
      painter.setPen(Qt::NoPen);
      painter.setBrush(Palette::green());
      painter.drawEllipse(ring);
      MaterialIcon::paint(painter, QStringLiteral("check"), ring.adjusted(4, 4, -4, -4), white, 600);
      break;
    case Place::current:
    case Place::after: {
      if (_place == Place::current) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::accent());
        painter.drawEllipse(ring);
      } else {
        painter.setPen(QPen(Palette::hairline(), ringWidth));
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on the outline, so half its width, 0.75, is taken off each side to
        // keep the ring within 22 pixels.
        painter.drawEllipse(ring.adjusted(ringWidth / 2, ringWidth / 2, -ringWidth / 2, -ringWidth / 2));
      }
      painter.setFont(DesktopTheme::textFont(11, 600));
      painter.setPen(_place == Place::current ? white : Palette::textTertiary());
      painter.drawText(ring, Qt::AlignCenter, QString::number(_position));
      break;
    }
  }

  const QFont font = DesktopTheme::textFont(13, _place == Place::current ? 600 : 400);
  painter.setFont(font);
  painter.setPen(_place == Place::after ? Palette::textSecondary() : Palette::ink());
  const QRectF text = mirrored(
      *this, QRectF(ringEnd + labelGap, box.top(), box.right() - inset - ringEnd - labelGap, box.height()));
  painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeading,
                   QFontMetricsF(font).elidedText(_label, Qt::ElideRight, text.width()));
}

}  // namespace zelmor
