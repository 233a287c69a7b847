/*
 * Paints a box that looks like a text field but acts as a button: the tap handler given to
 * HoverTile calls the palette opener with this widget as context. Parts are measured from the left
 * and mirrored one by one, so icon, text and key cap swap sides without being drawn backwards.
 */
#include "ui/desktop/shell/search_field.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "l10n/l10n.h"
#include "ui/desktop/kit/desktop_theme.h"
#include "ui/desktop/kit/kbd.h"
#include "ui/desktop/shell/palette_opener.h"
#include "ui/desktop/shell/start_edge.h"
#include "ui/palette.h"
#include "ui/widgets/material_icon.h"

namespace zelmor {

namespace {

constexpr qreal radius = 8;
constexpr qreal inset = 10;
constexpr qreal iconSize = 16;
constexpr qreal gap = 8;
const QString shortcutLabel = QStringLiteral("Ctrl+K");

// Runs before the base class is constructed, so the pointer may only be stored here; it is first
// used on a tap.
HoverTile::Options optionsFor(SearchField* field) {
  HoverTile::Options options;
  options.radius = radius;
  options.onTap = [field] { PaletteOpener::open(field); };
  return options;
}

}  // namespace

SearchField::SearchField(QWidget* parent) : HoverTile(optionsFor(this), parent) {
  setObjectName(QStringLiteral("searchField"));
  setFixedSize(boxSize);
  setAccessibleName(L10n::desktopSearchPlaceholder());
  connect(this, &HoverTile::hoveredChanged, this, [this] { update(); });
}

void SearchField::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) {
    // The accessible name is a stored copy and must be set again, while the painted placeholder is
    // read anew at each paint.
    setAccessibleName(L10n::desktopSearchPlaceholder());
    update();
  }
  HoverTile::changeEvent(event);
}

void SearchField::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(box, radius, radius);
  QColor field = Palette::elevated();
  if (!isHovered()) field.setAlphaF(field.alphaF() * 0.7f);
  painter.fillPath(shape, field);
  // A widget takes one active painter at a time, so this one ends before the base class paints.
  // Beginning again resets its settings, hence the second antialiasing hint.
  painter.end();
  HoverTile::paintEvent(event);  // the hover veil over the field
  painter.begin(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Palette::hairline(), 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(shape);

  const qreal middle = height() / 2.0;
  MaterialIcon::paint(painter, QStringLiteral("search"),
                      fromStart(*this, QRectF(inset, middle - iconSize / 2, iconSize, iconSize)),
                      Palette::textSecondary());
  const qreal capWidth = Kbd::widthFor(shortcutLabel);
  // Ends 6 from the edge, as 10 - 4. A cap 50 wide in the 280 box runs from 224 to 274, and the
  // text, starting at 34, gets 224 - 8 - 34 = 182.
  const QRectF cap(width() - inset + 4 - capWidth, middle - Kbd::capHeight / 2.0, capWidth, Kbd::capHeight);
  Kbd::paint(painter, fromStart(*this, cap), shortcutLabel, false);

  const qreal textStart = inset + iconSize + gap;
  const QRectF textBox(textStart, 0, cap.left() - gap - textStart, height());
  const QFont font = DesktopTheme::textFont(13, 500);
  painter.setFont(font);
  painter.setPen(Palette::textSecondary());
  const QString shown =
      QFontMetricsF(font).elidedText(L10n::desktopSearchPlaceholder(), Qt::ElideRight, textBox.width());
  painter.drawText(fromStart(*this, textBox), Qt::AlignVCenter | startAligned(*this), shown);
}

}  // namespace zelmor
