/*
 * Loads the stored state, refreshes the configuration and then the server list, and prints how
 * each held server would be connected to. The stores are filled first because the planning calls
 * at the end take only a server and read the rest from shared state. Results go to stdout and
 * complaints to stderr, so the printed plan can be piped on its own.
 */
#include "tools/zelmor-core/plan_command.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "core/app_config.h"
#include "core/config/region.h"
#include "core/config/remote_config.h"
#include "core/device/awg_identity.h"
#include "core/device/device_identity.h"
#include "core/platform/preferences.h"
#include "core/servers/server_catalog.h"
#include "core/servers/server_list_error.h"
#include "core/servers/server_load.h"
#include "core/servers/server_region.h"
#include "core/split/split_tunneling.h"
#include "core/vpn/connection_mode.h"
#include "core/vpn/protocol_settings.h"

namespace zelmor::cli {

namespace {

void print(const QString& line) {
  std::printf("%s\n", qPrintable(line));
}

// Keeps the plan's order, as in "a,b"; an empty plan becomes "-" so its field in the server line
// is not blank.
QString planText(const std::vector<Transport>& plan) {
  if (plan.empty()) return QStringLiteral("-");
  QStringList names;
  for (const Transport transport : plan)
    names << transportName(transport);
  return names.join(QLatin1Char(','));
}

}  // namespace

QCoro::Task<int> planCommand(QStringList arguments, bool (*startLog)(const QStringList&)) {
  // The list still starts with the command's own name, so a size of one means that no options were
  // given.
  if (arguments.size() != 1) {
    std::fputs("usage: zelmor-core plan\n", stderr);
    co_return 2;
  }
  if (!startLog(arguments)) co_return 1;
  // The stores as start-up loads them; the country is the stored one, not asked again.
  AppConfig::load();
  Preferences::load();
  Region::load();
  RemoteConfig::load();
  ProtocolSettings::load();
  ServerCatalog::load();
  co_await SplitTunneling::load();
  co_await AwgIdentity::load();
  // The registration signs the configuration fetch once the device has one.
  co_await DeviceIdentity::loadRegistration();

  // Awaited before the server list is refreshed, so that refresh runs with whatever configuration
  // this one leaves.
  co_await RemoteConfig::refresh({.force = true});
  // A failed refresh is reported but does not end the command: the servers the catalogue holds are
  // still planned, and the exit code depends on whether there are any.
  try {
    co_await ServerCatalog::refresh();
  } catch (const ServerListError& error) {
    std::fprintf(stderr, "zelmor-core: %s\n", error.what());
  }

  const std::vector<ServerPtr> servers = ServerCatalog::servers();
  print(QStringLiteral("mode %1 effective %2")
            .arg(connection_mode::name(ProtocolSettings::mode()),
                 connection_mode::name(ProtocolSettings::effectiveMode())));
  QStringList modes;
  for (const ConnectionMode mode : ProtocolSettings::visibleModes(servers))
    modes << connection_mode::name(mode);
  print(QStringLiteral("modes ") + modes.join(QLatin1Char(',')));
  for (const ServerPtr& server : servers) {
    // The entry is a pointer that may be null and the load an optional; both print as "none" when
    // absent, so each line has the same fields.
    const ServerPtr entry = ProtocolSettings::entryFor(*server);
    const std::optional<ServerLoad> load = server_load::of(*server);
    print(QStringLiteral("server %1 plan %2 entry %3 load %4 region %5")
              .arg(server->hostname, planText(ProtocolSettings::plan(*server)),
                   entry ? entry->hostname : QStringLiteral("none"),
                   load ? server_load::name(*load) : QStringLiteral("none"),
                   server_region::name(server_region::of(*server))));
  }
  // Tested after the printing, so the mode lines come out even when there is no server to list.
  if (servers.empty()) {
    std::fputs("zelmor-core: no server list is held (see the app log)\n", stderr);
    co_return 1;
  }
  co_return 0;
}

}  // namespace zelmor::cli
