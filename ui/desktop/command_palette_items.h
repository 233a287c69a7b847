#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "core/servers/server.h"
#include "core/vpn/connection_mode.h"
#include "ui/desktop/desktop_page.h"

namespace zelmor {

// One entry of the command palette: what it shows and what it stands for; the palette turns the
// kind into its actions.
struct PaletteItem {
  enum class Kind {
    server,          // connect to `server`; its second action goes through ghost
    serverViaGhost,  // connect to `server` through ghost
    mode,            // switch to `mode`
    page,            // open `page`
    ipCheck,
    doubleVpn,
    logExport,
  };

  Kind kind = Kind::page;
  QString group;
  QString title;
  QString subtitle;
  std::optional<QString> hint;
  ServerPtr server;
  ConnectionMode mode = ConnectionMode::automatic;
  DesktopPage page = DesktopPage::home;

  bool hasSecond() const { return kind == Kind::server; }
};

// The palette's list for a query, built from the server list, the measured latencies, the stored
// mode and the texts of the language in force. The query is trimmed and compared in lower case: an
// empty one admits everything, another admits a candidate when one of its terms contains it. In
// order: the servers; the same server through ghost when a non-empty query leaves exactly one
// server; the modes other than the stored one (whatever ghost's availability); the six pages; the
// IP check, double VPN and log export.
std::vector<PaletteItem> paletteItems(const QString& query);

}  // namespace zelmor
