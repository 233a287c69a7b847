/*
 * Draws one navigation entry over the hover tile: the accent bar, the icon, the title and, for the
 * servers page, a count. `rebuild` refreshes the stored title, count and selection, and painting
 * uses these with the bar's animated value. Horizontal positions are written from the start edge
 * and go through the start-edge helpers when drawn.
 */
#include "ui/desktop/shell/nav_item.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "core/servers/server_catalog.h"
#include "ui/desktop/desktop_nav.h"
#include "ui/desktop/kit/desktop_theme.h"
#include "ui/desktop/kit/ds.h"
#include "ui/desktop/shell/start_edge.h"
#include "ui/palette.h"
#include "ui/widgets/material_icon.h"

namespace zelmor {

namespace {

constexpr qreal barWidth = 3;
constexpr qreal barHeight = 16;
constexpr qreal iconStart = 14;
constexpr qreal iconSize = 18;
constexpr qreal gap = 12;
constexpr qreal endPadding = 12;

HoverTile::Options optionsFor(DesktopPage page, bool selected) {
  HoverTile::Options options;
  options.radius = 8;
  options.selected = selected;
  // The page is captured by value, as the function outlives this call.
  options.onTap = [page] { DesktopNav::go(page); };
  return options;
}

}  // namespace

NavItem::NavItem(DesktopPage page, bool selected, QWidget* parent)
    : HoverTile(optionsFor(page, selected), parent),
      _page(page),
      _bar(selected ? 1 : 0, barFade, Easing::linear, [this] { update(); }) {
  setFixedHeight(itemHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFocusPolicy(Qt::NoFocus);
  rebuild(selected);
}

QColor NavItem::selectedLook() {
  QColor look = Palette::ink();
  look.setAlphaF(Palette::dark() ? 0.08f : 0.06f);
  return look;
}

void NavItem::rebuild(bool selected) {
  // The look depends on the theme, so it is worked out again at each rebuild.
  setSelectedColor(selectedLook());
  setSelected(selected);
  _bar.animateTo(selected ? 1 : 0);
  _title = desktopPageTitle(_page);
  setAccessibleName(_title);
  // Cleared first, so that a count from before does not stay when the catalog has become empty;
  // zero servers show no number.
  _count.reset();
  if (_page == DesktopPage::servers) {
    const auto servers = static_cast<int>(ServerCatalog::servers().size());
    if (servers > 0) _count = servers;
  }
  update();
}

QSize NavItem::sizeHint() const {
  return QSize(200, itemHeight);
}

void NavItem::changeEvent(QEvent* event) {
  // The title is stored text and has to be fetched again; the selection stays as it is.
  if (event->type() == QEvent::LanguageChange) rebuild(isSelected());
  HoverTile::changeEvent(event);
}

void NavItem::paintEvent(QPaintEvent* event) {
  // The tile's own painting goes first, as the rest is drawn on top of it.
  HoverTile::paintEvent(event);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal middle = height() / 2.0;
  const QColor accent = Palette::accent();
  if (_bar.value() > 0) {
    QPainterPath bar;
    bar.addRoundedRect(fromStart(*this, QRectF(0, middle - barHeight / 2, barWidth, barHeight)), 2, 2);
    painter.setOpacity(_bar.value());
    painter.fillPath(bar, accent);
    // The fade applies to the bar alone; the icon and the texts need full opacity again.
    painter.setOpacity(1);
  }
  const bool selected = isSelected();
  MaterialIcon::paint(painter, desktopPageIcon(_page),
                      fromStart(*this, QRectF(iconStart, middle - iconSize / 2, iconSize, iconSize)),
                      selected ? accent : Palette::ink());
  // `end` is the limit for the title and moves inwards when there is a count. At a width of 200 it
  // is 188; a count 14 wide takes 174 to 188 and leaves the title 162 after the gap. The title
  // starts at 14 + 18 + 12 = 44, so it has 118 to use.
  qreal end = width() - endPadding;
  if (_count) {
    const TextStyle caption = DS::caption();
    const QFont font = caption.font();
    const QString text = QString::number(*_count);
    const qreal countWidth = QFontMetricsF(font).horizontalAdvance(text);
    painter.setFont(font);
    painter.setPen(caption.color.value_or(Palette::textSecondary()));
    painter.drawText(fromStart(*this, QRectF(end - countWidth, 0, countWidth, height())),
                     Qt::AlignVCenter | endAligned(*this), text);
    end -= countWidth + gap;
  }
  const qreal textStart = iconStart + iconSize + gap;
  const QFont font = DesktopTheme::textFont(14, selected ? 600 : 400);
  painter.setFont(font);
  painter.setPen(Palette::ink());
  // In a very narrow pane `end` can fall before the text's start; the width is then 0 and not
  // negative.
  const QRectF textBox(textStart, 0, std::max<qreal>(0, end - textStart), height());
  painter.drawText(fromStart(*this, textBox), Qt::AlignVCenter | startAligned(*this),
                   QFontMetricsF(font).elidedText(_title, Qt::ElideRight, textBox.width()));
}

}  // namespace zelmor
