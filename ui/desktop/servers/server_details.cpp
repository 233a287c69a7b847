/*
 * Builds the whole description of one server in the constructor, from top to bottom in a single
 * column. The figures, the mode lines and the connected state are read once, from the server and
 * the controller, and nothing here updates them afterwards, so a changed state needs a new widget.
 * _connectedNow decides both the country line and the button, which keeps the two in agreement.
 * The controller is used only during construction and is not kept.
 */
#include "ui/desktop/servers/server_details.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/servers/server_load.h"
#include "l10n/l10n.h"
#include "ui/desktop/kit/d_button.h"
#include "ui/desktop/kit/desktop_theme.h"
#include "ui/desktop/kit/ds.h"
#include "ui/desktop/kit/mode_tile.h"
#include "ui/desktop/kit/styled_text.h"
#include "ui/desktop/server_actions.h"
#include "ui/desktop/servers/server_rows.h"
#include "ui/desktop/servers/server_stat.h"
#include "ui/palette.h"
#include "ui/widgets/country_name.h"
#include "ui/widgets/latency.h"
#include "ui/widgets/server_flag.h"
#include "ui/widgets/server_load_looks.h"

namespace zelmor {

namespace {

TextStyle style(int size, int weight, QColor colour) {
  return TextStyle{size, weight, 1.4, colour};
}

// A mode the server allows: its tile, title and tagline.
QWidget* modeLine(ConnectionMode mode, QWidget* parent) {
  // The line is the parent of the tile and the texts, so they are deleted with it.
  auto* line = new QWidget(parent);
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 4, 0, 4);
  row->setSpacing(10);
  row->addWidget(new ModeTile(mode, 26, true, line), 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  // The style goes in as a function, so the palette colour is read when StyledText calls it, not
  // while this line is built.
  texts->addWidget(new StyledText(
      connection_mode::title(mode), [] { return style(13, 600, Palette::ink()); }, line));
  texts->addWidget(new StyledText(
      connection_mode::tagline(mode), [] { return style(11, 400, Palette::textSecondary()); }, line));
  // The inner layout has no owner until this call hands it to the row. Its stretch of 1 gives the
  // texts the width that the tile leaves.
  row->addLayout(texts, 1);
  return line;
}

}  // namespace

// The server must not be null, since it is dereferenced in the initialiser list. _connectedNow
// reads *_server and not the parameter, which has been moved from by then; this relies on _server
// being declared first in the class.
ServerDetails::ServerDetails(ServerPtr server, const ConnectionController& controller,
                             std::function<void()> onConnect, std::function<void()> onDisconnect,
                             QWidget* parent)
    : QWidget(parent),
      _server(std::move(server)),
      _connectedNow(server_rows::connectedNow(controller, *_server)) {
  setObjectName(QStringLiteral("serverDetails"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 20, 14, 18);
  column->setSpacing(0);

  column->addWidget(new ServerFlag(_server, 44, true, this), 0, Qt::AlignLeading);
  column->addSpacing(12);
  column->addWidget(new StyledText(_server->cityName(), DS::title, this));
  QString country = countryName(_server->country);
  if (_connectedNow) country += QStringLiteral(" · ") + L10n::desktopServersConnectedNow();
  auto* countryLine = new StyledText(country, DS::caption, this);
  countryLine->setObjectName(QStringLiteral("detailsCountry"));
  column->addWidget(countryLine);
  column->addSpacing(16);

  const auto ping = pingOf(*_server);
  // An unmeasured ping is passed on as nullopt rather than as zero, which would look like a real
  // measurement.
  const Latency latency(ping ? std::optional<int>(static_cast<int>(ping->count())) : std::nullopt, false);
  const auto load = server_load::of(*_server);
  const std::vector<ConnectionMode> modes = server_rows::modesOf(*_server);
  auto* stats = new QHBoxLayout;
  stats->setSpacing(6);
  // The three figures have equal stretch. In a pane 236 wide the margins leave 208 and the two
  // gaps 196, so each gets about 65.
  stats->addWidget(
      new ServerStat(latency.label(), L10n::desktopServersPing().toLower(), latency.tint(), this), 1);
  // A server without a load shows a dash in the ink colour, since there is no level to take a
  // title or tint from.
  stats->addWidget(new ServerStat(load ? ServerLoadLooks::title(*load) : QStringLiteral("—"),
                                  L10n::desktopServersLoad().toLower(),
                                  load ? ServerLoadLooks::textColor(*load) : Palette::ink(), this),
                   1);
  // Counts the same vector that the lines below are made from, so the figure matches the list; it
  // is 0 when the server has no mode.
  stats->addWidget(new ServerStat(QString::number(modes.size()), L10n::desktopServersModes().toLower(),
                                  std::nullopt, this),
                   1);
  column->addLayout(stats);
  column->addSpacing(18);
  column->addWidget(new StyledText(L10n::desktopServersModes(), DS::section, this));
  column->addSpacing(6);
  for (const ConnectionMode mode : modes)
    column->addWidget(modeLine(mode, this));
  // Takes up the spare height and so holds the button at the bottom, however few modes there are.
  column->addStretch(1);

  DButton::Options button;
  button.icon = QStringLiteral("power_settings_new");
  button.height = 40;
  button.expand = true;
  button.fontSize = 14;
  // Only the callback that fits the state is moved into the button; the other is dropped when the
  // constructor ends. The choice is not made again at the click.
  if (_connectedNow) {
    button.label = L10n::vPNDisconnect();
    button.kind = DButtonKind::danger;
    button.onTap = std::move(onDisconnect);
  } else {
    button.label = L10n::serversConnect();
    button.kind = DButtonKind::primary;
    button.onTap = std::move(onConnect);
  }
  _button = new DButton(std::move(button), this);
  _button->setObjectName(QStringLiteral("detailsButton"));
  column->addWidget(_button);
}

}  // namespace zelmor
