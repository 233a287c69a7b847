/*
 * Builds the palette's items anew at each call: servers, then modes, then pages and tools, each
 * kept only if the query occurs in one of its search terms. The order made here is the order
 * shown, and the items of a group come out together, as the palette's headings require. The
 * catalogue, the stored mode and the localised texts are read at the time of the call.
 */
#include "ui/desktop/command_palette_items.h"

#include <QStringList>

#include "core/servers/server_catalog.h"
#include "core/vpn/protocol_settings.h"
#include "l10n/l10n.h"
#include "ui/desktop/server_actions.h"
#include "ui/widgets/country_name.h"

namespace zelmor {

namespace {

// Words each mode is also found by, beside its title.
QStringList synonymsOf(ConnectionMode mode) {
  switch (mode) {
    case ConnectionMode::automatic:
      return {QStringLiteral("auto"), QStringLiteral("авто")};
    case ConnectionMode::turbo:
      return {QStringLiteral("turbo"), QStringLiteral("турбо"), QStringLiteral("fast"),
              QStringLiteral("быстр")};
    case ConnectionMode::stealth:
      return {QStringLiteral("stealth"), QStringLiteral("стелс"), QStringLiteral("скрыт")};
    case ConnectionMode::ghost:
      return {QStringLiteral("ghost"), QStringLiteral("призрак"), QStringLiteral("гост"),
              QStringLiteral("awg")};
  }
  return {};
}

// Indexed by the enum's value, so the names must stand in the order of `DesktopPage`, and a new
// page needs an entry here. They let a page be found by its English name whatever the app's
// language.
QString pageName(DesktopPage page) {
  static const char* const names[] = {"home", "servers", "dashboard", "exclusions", "support", "settings"};
  return QString::fromLatin1(names[static_cast<int>(page)]);
}

class Matcher {
public:
  explicit Matcher(const QString& query) : _query(query.trimmed().toLower()) {}

  bool empty() const { return _query.isEmpty(); }
  // The query must lie within a term, ignoring case: " Tur " is trimmed to "tur" and finds
  // "turbo". An empty query admits everything.
  bool admits(const QStringList& terms) const {
    if (_query.isEmpty()) return true;
    for (const QString& term : terms)
      if (term.toLower().contains(_query)) return true;
    return false;
  }

private:
  QString _query;
};

}  // namespace

std::vector<PaletteItem> paletteItems(const QString& query) {
  const Matcher match(query);
  std::vector<PaletteItem> items;

  const QString servers = L10n::desktopPaletteServers();
  int serverItems = 0;
  // Holds the last match, which is the sole one when the count ends at 1.
  ServerPtr only;
  for (const ServerPtr& server : ServerCatalog::servers()) {
    const QString country = countryName(server->country);
    if (!match.admits({server->cityName(), server->location, country, server->country,
                       Server::codeOf(server->country)}))
      continue;
    PaletteItem item;
    item.kind = PaletteItem::Kind::server;
    item.group = servers;
    item.title = L10n::desktopPaletteConnectTo(server->cityName());
    item.subtitle = country;
    if (const std::optional<std::chrono::milliseconds> ping = pingOf(*server))
      item.subtitle += QStringLiteral(" · ") + L10n::vPNPing(ping->count());
    item.hint = QStringLiteral("Enter");
    item.server = server;
    items.push_back(item);
    ++serverItems;
    only = server;
  }
  // Offered only when typing has narrowed the servers to one; an empty query does not count, even
  // with a single server in the catalogue. The item makes visible what Alt+Enter on the server's
  // own row does.
  if (!match.empty() && serverItems == 1) {
    PaletteItem item;
    item.kind = PaletteItem::Kind::serverViaGhost;
    item.group = servers;
    item.title = L10n::desktopPaletteVia(only->cityName(), connection_mode::title(ConnectionMode::ghost));
    item.subtitle = connection_mode::tagline(ConnectionMode::ghost);
    item.hint = QStringLiteral("Alt+Enter");
    item.server = only;
    items.push_back(item);
  }

  const ConnectionMode stored = ProtocolSettings::mode();
  for (const ConnectionMode mode :
       {ConnectionMode::automatic, ConnectionMode::turbo, ConnectionMode::stealth, ConnectionMode::ghost}) {
    // The mode already stored is left out whatever the query, as switching to it would change
    // nothing.
    if (mode == stored) continue;
    QStringList terms = synonymsOf(mode);
    terms.prepend(connection_mode::title(mode));
    if (!match.admits(terms)) continue;
    PaletteItem item;
    item.kind = PaletteItem::Kind::mode;
    item.group = L10n::desktopPaletteModes();
    item.title = L10n::desktopPaletteSwitchTo(connection_mode::title(mode));
    item.subtitle = connection_mode::tagline(mode);
    item.mode = mode;
    items.push_back(item);
  }

  const QString screens = L10n::desktopPaletteScreens();
  for (std::size_t i = 0; i < allDesktopPages.size(); ++i) {
    const DesktopPage page = allDesktopPages[i];
    if (!match.admits({desktopPageTitle(page), pageName(page)})) continue;
    PaletteItem item;
    item.kind = PaletteItem::Kind::page;
    item.group = screens;
    item.title = L10n::desktopPaletteOpen(desktopPageTitle(page));
    // The number is the page's place among all pages, not among the matches: the third page shows
    // Ctrl+3 even when it is the only one found.
    item.hint = QStringLiteral("Ctrl+") + QString::number(i + 1);
    item.page = page;
    items.push_back(item);
  }

  struct Tool {
    PaletteItem::Kind kind;
    QString title;
    QString subtitle;
    QStringList terms;
  };
  const Tool tools[] = {
      {PaletteItem::Kind::ipCheck,
       L10n::iPTitle(),
       L10n::iPSubtitle(),
       {L10n::iPTitle(), QStringLiteral("ip")}},
      {PaletteItem::Kind::doubleVpn,
       L10n::protocolsDoubleHopTitle(),
       L10n::protocolsDoubleHopSubtitle(),
       {L10n::protocolsDoubleHopTitle(), QStringLiteral("double"), QStringLiteral("двойной")}},
      {PaletteItem::Kind::logExport,
       L10n::desktopLogsExport(),
       L10n::desktopLogsSubtitle(),
       {L10n::desktopLogsExport(), QStringLiteral("logs"), QStringLiteral("log"), QStringLiteral("журнал"),
        QStringLiteral("лог")}},
  };
  // Only the terms are searched, so a word that stands in the subtitle alone finds nothing.
  for (const Tool& tool : tools) {
    if (!match.admits(tool.terms)) continue;
    PaletteItem item;
    item.kind = tool.kind;
    // The same group as the pages, so the tools continue under that heading. If no page matched,
    // the first tool found brings the heading with it.
    item.group = screens;
    item.title = tool.title;
    item.subtitle = tool.subtitle;
    items.push_back(item);
  }
  return items;
}

}  // namespace zelmor
