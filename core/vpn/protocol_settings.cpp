/*
 * Keeps the protocol choices in the preference store and works out from them, the remote flags,
 * the region and the server what a connection should try. Planning starts from the effective
 * mode's transports, adjusts them for restricted countries, the last success and split tunnelling,
 * and finally drops what the server cannot carry. Choosing a double-hop entry narrows the
 * catalogue by location and, for the automatic choice, by proxy endpoint, reachability and hub
 * order.
 */
#include "core/vpn/protocol_settings.h"

#include <algorithm>

#include "core/config/region.h"
#include "core/config/remote_config.h"
#include "core/device/awg_identity.h"
#include "core/platform/preferences.h"
#include "core/servers/regional_access.h"
#include "core/servers/server_catalog.h"
#include "core/split/split_tunneling.h"
#include "core/vpn/protocol_rules.h"
#include "core/vpn/tunnel_hop.h"

namespace zelmor {

namespace {

// These names are the stored format: renaming one would lose what is already saved under it.
const QString modeKey = QStringLiteral("protocols.mode");
const QString doubleHopKey = QStringLiteral("protocols.doubleHop");
const QString entryKey = QStringLiteral("protocols.entry");
const QString lastWorkingKey = QStringLiteral("protocols.lastWorking");

}  // namespace

void ProtocolSettings::load() {
  if (!Preferences::isLoaded()) Preferences::load();
}

ConnectionMode ProtocolSettings::mode() {
  const std::optional<QString> stored = Preferences::textValue(modeKey);
  if (!stored) return ConnectionMode::automatic;
  return connection_mode::fromName(*stored).value_or(ConnectionMode::automatic);
}

void ProtocolSettings::setMode(ConnectionMode mode) {
  Preferences::setText(modeKey, connection_mode::name(mode));
}

bool ProtocolSettings::doubleHop() {
  return Preferences::boolValue(doubleHopKey).value_or(false);
}

void ProtocolSettings::setDoubleHop(bool on) {
  Preferences::setBool(doubleHopKey, on);
}

std::optional<QString> ProtocolSettings::entryLocation() {
  return Preferences::textValue(entryKey);
}

void ProtocolSettings::setEntryLocation(const std::optional<QString>& location) {
  if (location)
    Preferences::setText(entryKey, *location);
  else
    Preferences::remove(entryKey);
}

std::optional<Transport> ProtocolSettings::lastWorking() {
  const std::optional<QString> stored = Preferences::textValue(lastWorkingKey);
  if (!stored) return std::nullopt;
  return transportNamed(*stored);
}

Transport ProtocolSettings::connected(Transport transport) {
  Preferences::setText(lastWorkingKey, transportName(transport));
  return transport;
}

bool ProtocolSettings::isGhostOn() {
  return RemoteConfig::flag(QStringLiteral("awg")) && AwgIdentity::keys().has_value();
}

ConnectionMode ProtocolSettings::effectiveMode() {
  const ConnectionMode chosen = mode();
  // The stored choice stays untouched, so ghost returns by itself once it is available again.
  if (chosen == ConnectionMode::ghost && !isGhostOn()) return ConnectionMode::automatic;
  return chosen;
}

bool ProtocolSettings::supports(const Server& server, Transport transport) {
  return TunnelHop::offers(server, transport) && (transport != Transport::awg || isGhostOn());
}

std::vector<Transport> ProtocolSettings::plan(const Server& server) {
  const ConnectionMode mode = effectiveMode();
  std::vector<Transport> list = connection_mode::transports(mode);
  const bool restricted = Region::isRestricted();
  // In a restricted country the one proxy transport of stealth or turbo may be blocked: the
  // other one follows it.
  if (restricted && mode == ConnectionMode::stealth) list.push_back(Transport::hysteria2);
  if (restricted && mode == ConnectionMode::turbo) list.push_back(Transport::vless);
  if (mode == ConnectionMode::automatic) {
    // The regional order replaces the mode's own list instead of extending it.
    if (restricted) list = restrictedOrder();
    if (const std::optional<Transport> last = lastWorking()) {
      const auto at = std::find(list.begin(), list.end(), *last);
      // Moves the last success to the front and keeps the others in order: vless, hysteria2, awg
      // with awg last working becomes awg, vless, hysteria2. A transport that is not in the list
      // is not added.
      if (at != list.end()) std::rotate(list.begin(), at, at + 1);
    }
    // AmneziaWG carries no split routing, so with split tunnelling on it comes last, even when
    // it was the last one that worked.
    if (SplitTunneling::enabled()) {
      const auto at = std::find(list.begin(), list.end(), Transport::awg);
      // Rotates the other way: awg, vless, hysteria2 becomes vless, hysteria2, awg. This has to
      // follow the step above, which may have brought awg to the front.
      if (at != list.end()) std::rotate(at, at + 1, list.end());
    }
  }
  std::vector<Transport> plan;
  for (const Transport transport : list)
    if (supports(server, transport)) plan.push_back(transport);
  return plan;
}

std::vector<Transport> ProtocolSettings::restrictedOrder() {
  const bool ghost = isGhostOn();
  // A regional order counts only if something is left after awg is taken out while ghost is off.
  // An order of awg alone then falls through to the built-in one below.
  if (const std::optional<RegionRule> rule = ProtocolRules::currentRegion(); rule && rule->protocolOrder) {
    std::vector<Transport> order;
    for (const Transport transport : *rule->protocolOrder)
      if (transport != Transport::awg || ghost) order.push_back(transport);
    if (!order.empty()) return order;
  }
  std::vector<Transport> order;
  if (ghost) order.push_back(Transport::awg);
  if (Region::isChina()) {
    order.push_back(Transport::vless);
    order.push_back(Transport::hysteria2);
  } else {
    order.push_back(Transport::hysteria2);
    order.push_back(Transport::vless);
  }
  return order;
}

ServerPtr ProtocolSettings::entryFor(const Server& exit, const QSet<QString>& avoiding) {
  std::vector<ServerPtr> others;
  for (const ServerPtr& server : ServerCatalog::servers())
    if (server->location != exit.location && !avoiding.contains(server->location)) others.push_back(server);
  // The saved location is sought among the servers left by the filter above, so one equal to the
  // exit's is passed over and the automatic choice applies.
  if (const std::optional<QString> saved = entryLocation()) {
    const QSet<QString> unreachable = RegionalAccess::unreachableHosts();
    for (const ServerPtr& server : others)
      if (server->location == *saved && !unreachable.contains(server->hostname)) return server;
  }
  // The list already leaves out the exit's location; passing the exit also rules out a server with
  // its host name listed under another location.
  return preferredEntry(others, &exit);
}

ServerPtr ProtocolSettings::preferredEntry(const std::vector<ServerPtr>& list, const Server* avoid) {
  std::vector<ServerPtr> proxies;
  for (const ServerPtr& server : list)
    if ((!avoid || server->hostname != avoid->hostname) && (server->vless || server->hysteria2))
      proxies.push_back(server);
  const QSet<QString> unreachable = RegionalAccess::unreachableHosts();
  std::vector<ServerPtr> pool;
  for (const ServerPtr& server : proxies)
    if (!unreachable.contains(server->hostname)) pool.push_back(server);
  // Reachability is a preference, not a condition: if every proxy server is unreachable, all of
  // them stay candidates. The list can be moved because it is not read again.
  if (pool.empty()) pool = std::move(proxies);
  // Hubs form the outer loop, so hub order beats list order: with hubs A, B and servers at B, A,
  // the one at A is returned.
  for (const QString& hub : RegionalAccess::hubs())
    for (const ServerPtr& server : pool)
      if (server->location == hub) return server;
  return pool.empty() ? nullptr : pool.front();
}

std::vector<ConnectionMode> ProtocolSettings::visibleModes(const std::vector<ServerPtr>& servers) {
  const bool ghost = isGhostOn() && std::any_of(servers.begin(), servers.end(), [](const ServerPtr& server) {
                       return server->awg.has_value();
                     });
  std::vector<ConnectionMode> modes;
  for (const ConnectionMode mode : connection_mode::all)
    if (mode != ConnectionMode::ghost || ghost) modes.push_back(mode);
  return modes;
}

}  // namespace zelmor
