/*
 * Shows one server as a table row and hands the pointer's gestures to the caller's actions. The
 * flag and the star are child widgets placed in resizeEvent(), while the other cells are drawn in
 * paintEvent(). Both take their boxes from ServerHeaderRow::columns() with the same side padding,
 * so a change to one must be made in the other. refresh() updates the flags of a row that stays,
 * and the ping and load are looked up again from the server at each paint.
 */
#include "ui/desktop/servers/server_table_row.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "core/servers/server_load.h"
#include "ui/desktop/favorite_star.h"
#include "ui/desktop/kit/desktop_theme.h"
#include "ui/desktop/kit/ds.h"
#include "ui/desktop/kit/mode_tile.h"
#include "ui/desktop/server_actions.h"
#include "ui/desktop/servers/server_header_row.h"
#include "ui/palette.h"
#include "ui/widgets/country_name.h"
#include "ui/widgets/latency.h"
#include "ui/widgets/material_icon.h"
#include "ui/widgets/server_flag.h"
#include "ui/widgets/server_load_looks.h"

namespace zelmor {

namespace {

constexpr qreal loadBarWidth = 28;
constexpr qreal loadBarHeight = 4;
constexpr qreal cityGap = 10;
constexpr qreal modeGap = 4;

}  // namespace

qreal ServerTableRow::loadFill(std::optional<double> fraction) {
  // A fraction of 0.02 is raised to 0.1, so a nearly idle server still shows a sliver of 2.8 in
  // the bar of 28; 1.4 is cut to 1.0, so the fill stays within its track.
  return std::clamp(fraction.value_or(0.3), 0.1, 1.0);
}

// The base class is built first, so its options come from a lambda run in place. `_server` is
// declared before `_flag` and `_star`, which therefore read the member and not the parameter it
// was moved from.
ServerTableRow::ServerTableRow(ServerPtr server, bool selected, bool current, Actions actions,
                               QWidget* parent)
    : HoverTile(
          [&] {
            HoverTile::Options options;
            options.selected = selected;
            options.radius = 8;
            options.onTap = actions.onSelect;
            options.onDoubleTap = actions.onConnect;
            // The two callbacks are captured by value because `actions` ends with the constructor,
            // long before a press.
            options.onSecondaryTapDown = [this, select = actions.onSelect, menu = actions.onMenu](QPoint at) {
              // The position is mapped before select() runs: selecting can make the page rebuild
              // and take this row out of its parent, and the mapping would then give another
              // point.
              const QPoint global = mapToGlobal(at);
              if (select) select();
              if (menu) menu(global);
            };
            return options;
          }(),
          parent),
      _server(std::move(server)),
      _current(current),
      _flag(new ServerFlag(_server, flagSize, true, this)),
      _star(new FavoriteStar(_server, this)) {
  setFixedHeight(rowHeight);
  _star->setVisible(!_current);
  _describe();
}

void ServerTableRow::_describe() {
  const auto ping = pingOf(*_server);
  const Latency latency(ping ? std::optional<int>(static_cast<int>(ping->count())) : std::nullopt, false);
  const auto load = server_load::of(*_server);
  setAccessibleName(QStringList{_server->cityName(), countryName(_server->country), latency.label(),
                                load ? ServerLoadLooks::title(*load) : QStringLiteral("—")}
                        .join(QStringLiteral(" · ")));
}

// The repaint and the new accessible text are asked for even when both flags stay the same, since
// the ping or the load may have changed.
void ServerTableRow::refresh(bool selected, bool current) {
  _current = current;
  _star->setVisible(!current);
  setSelected(selected);
  _describe();
  update();
}

void ServerTableRow::resizeEvent(QResizeEvent* event) {
  HoverTile::resizeEvent(event);
  const auto boxes = ServerHeaderRow::columns(
      QRectF(rect()).adjusted(ServerHeaderRow::sidePadding, 0, -ServerHeaderRow::sidePadding, 0));
  const QRectF cityBox = boxes[ServerHeaderRow::city];
  // Centred in the row's height: (52 - 22) / 2 puts the flag at 15.
  _flag->setGeometry(
      QRect(QPoint(static_cast<int>(cityBox.left()), (height() - flagSize) / 2), _flag->sizeHint()));
  const QRectF endBox = boxes[ServerHeaderRow::end];
  _star->move(static_cast<int>(endBox.right()) - FavoriteStar::diameter,
              (height() - FavoriteStar::diameter) / 2);
}

void ServerTableRow::paintEvent(QPaintEvent* event) {
  // The tile paints first, so the row's texts and bars land on top of it.
  HoverTile::paintEvent(event);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto boxes = ServerHeaderRow::columns(
      QRectF(rect()).adjusted(ServerHeaderRow::sidePadding, 0, -ServerHeaderRow::sidePadding, 0));
  const qreal middle = height() / 2.0;

  // City above country.
  const QRectF cityBox = boxes[ServerHeaderRow::city].adjusted(flagSize + cityGap, 0, -8, 0);
  const QFont cityFont = DesktopTheme::textFont(13, 600);
  const TextStyle caption = DS::caption();
  painter.setFont(cityFont);
  painter.setPen(Palette::ink());
  // In a row 52 high the middle is 26: the city takes 7 to 27 and the country 27 to 45, so the two
  // lines touch without overlapping.
  painter.drawText(QRectF(cityBox.left(), middle - 19, cityBox.width(), 20),
                   Qt::AlignLeading | Qt::AlignVCenter,
                   QFontMetricsF(cityFont).elidedText(_server->cityName(), Qt::ElideRight, cityBox.width()));
  painter.setFont(caption.font());
  painter.setPen(caption.color.value_or(Palette::textSecondary()));
  painter.drawText(QRectF(cityBox.left(), middle + 1, cityBox.width(), 18),
                   Qt::AlignLeading | Qt::AlignVCenter,
                   QFontMetricsF(caption.font())
                       .elidedText(countryName(_server->country), Qt::ElideRight, cityBox.width()));

  // Ping.
  const auto ping = pingOf(*_server);
  const Latency latency(ping ? std::optional<int>(static_cast<int>(ping->count())) : std::nullopt, false);
  const QFont valueFont = DesktopTheme::textFont(13, 600);
  painter.setFont(valueFont);
  painter.setPen(latency.tint());
  painter.drawText(boxes[ServerHeaderRow::ping], Qt::AlignLeading | Qt::AlignVCenter, latency.label());

  // Load: "—", or the bar and the class's title.
  const QRectF loadBox = boxes[ServerHeaderRow::load];
  if (const auto load = server_load::of(*_server)) {
    const QRectF track(loadBox.left(), middle - loadBarHeight / 2, loadBarWidth, loadBarHeight);
    QColor trackColour = Palette::ink();
    trackColour.setAlphaF(0.08f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(trackColour);
    painter.drawRoundedRect(track, 2, 2);
    painter.setBrush(ServerLoadLooks::tint(*load));
    // The fill starts at the track's own corner, so a fraction of 0.5 covers the left 14 of its
    // 28.
    painter.drawRoundedRect(
        QRectF(track.topLeft(),
               QSizeF(loadBarWidth * loadFill(server_load::fractionOf(*_server)), loadBarHeight)),
        2, 2);
    const QFont titleFont = DesktopTheme::textFont(12, 500);
    painter.setFont(titleFont);
    painter.setPen(ServerLoadLooks::textColor(*load));
    // The title begins 36 after the column's edge, past the bar of 28 and a gap of 8, and is cut
    // short of the next column by 4.
    const QRectF titleBox = loadBox.adjusted(loadBarWidth + 8, 0, -4, 0);
    painter.drawText(
        titleBox, Qt::AlignLeading | Qt::AlignVCenter,
        QFontMetricsF(titleFont).elidedText(ServerLoadLooks::title(*load), Qt::ElideRight, titleBox.width()));
  } else {
    painter.setFont(valueFont);
    painter.setPen(Palette::textSecondary());
    painter.drawText(loadBox, Qt::AlignLeading | Qt::AlignVCenter, QStringLiteral("—"));
  }

  // Modes.
  qreal x = boxes[ServerHeaderRow::modes].left();
  for (const ConnectionMode mode : server_rows::modesOf(*_server)) {
    ModeTile::paint(painter, QRectF(x, middle - modeTileSize / 2.0, modeTileSize, modeTileSize), mode, false);
    // Tiles start at 0, 24, 48 and so on from the column's edge, each being 20 wide with a gap of
    // 4.
    x += modeTileSize + modeGap;
  }

  // The server in use: a check mark where the star would be.
  if (_current) {
    const QRectF endBox = boxes[ServerHeaderRow::end];
    MaterialIcon::paint(painter, QStringLiteral("check"), QRectF(endBox.right() - 18, middle - 9, 18, 18),
                        Palette::accent(), 600);
  }
}

}  // namespace zelmor
