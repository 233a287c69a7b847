/*
 * Paints one fact as a tile with an icon, two lines of text and an eye; there are no child
 * widgets. Positions are worked out from left to right and then passed through mirrored(), so the
 * arithmetic below needs no case for direction. The text gets the width left between icon and eye
 * and is shortened when it doesn't fit.
 */
#include "ui/desktop/wizard/exposed_row.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "ui/desktop/kit/ds.h"
#include "ui/desktop/wizard/mirrored.h"
#include "ui/palette.h"
#include "ui/widgets/material_icon.h"

namespace zelmor {

namespace {

constexpr qreal radius = 10;
constexpr qreal padding = 10;
constexpr qreal icon = 28;
constexpr qreal eye = 18;

// Scales the alpha the colour already has instead of replacing it: 0.5 at opacity 0.2 gives 0.1.
QColor faded(QColor colour, qreal opacity) {
  colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
  return colour;
}

}  // namespace

// The parameter icon is the symbol's name and hides the constant of that name; in paintEvent, icon
// is the size 28 and _icon the name.
ExposedRow::ExposedRow(const QString& icon, const QString& label, const QString& value, QWidget* parent)
    : QWidget(parent), _icon(icon), _label(label), _value(value) {
  setFixedHeight(rowHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The row has no labels to read from, so assistive tools get the full text here, even where the
  // painted one is shortened.
  setAccessibleName(label + QStringLiteral(": ") + value);
}

void ExposedRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  QPainterPath tile;
  tile.addRoundedRect(box, radius, radius);
  painter.fillPath(tile, Palette::elevated());

  const QRectF iconBox = mirrored(*this, QRectF(padding, (box.height() - icon) / 2, icon, icon));
  painter.setPen(Qt::NoPen);
  painter.setBrush(faded(Palette::accent(), Palette::dark() ? 0.2 : 0.12));
  painter.drawEllipse(iconBox);
  // The inset of 6 on each side leaves a 16-pixel symbol in the 28-pixel circle.
  MaterialIcon::paint(painter, _icon, iconBox.adjusted(6, 6, -6, -6), Palette::accent());

  const QRectF eyeBox =
      mirrored(*this, QRectF(box.width() - padding - eye, (box.height() - eye) / 2, eye, eye));
  MaterialIcon::paint(painter, QStringLiteral("visibility"), eyeBox, Palette::coralText());

  const qreal left = padding + icon + 12;
  // In a row 300 wide, left is 10 + 28 + 12 = 50 and the room is 300 - 10 - 18 - 10 - 50 = 212.
  const qreal room = box.width() - padding - eye - 10 - left;
  TextStyle caption = DS::caption();
  caption.size = 11;
  const TextStyle body = DS::body();
  // Centres the two lines as one block; the value starts where the label's line ends.
  const qreal top = (box.height() - caption.linePixels() - body.linePixels()) / 2;
  painter.setFont(caption.font());
  painter.setPen(caption.color.value_or(Palette::textSecondary()));
  painter.drawText(mirrored(*this, QRectF(left, top, room, caption.linePixels())),
                   Qt::AlignVCenter | Qt::AlignLeading,
                   QFontMetricsF(caption.font()).elidedText(_label, Qt::ElideRight, room));
  painter.setFont(body.font());
  painter.setPen(body.color.value_or(Palette::ink()));
  painter.drawText(mirrored(*this, QRectF(left, top + caption.linePixels(), room, body.linePixels())),
                   Qt::AlignVCenter | Qt::AlignLeading,
                   QFontMetricsF(body.font()).elidedText(_value, Qt::ElideRight, room));
}

}  // namespace zelmor
