#pragma once

#include <QSet>
#include <QString>
#include <optional>
#include <vector>

#include "core/servers/server.h"
#include "core/vpn/connection_mode.h"
#include "core/vpn/transport.h"

namespace zelmor {

// The protocol preferences ("protocols.mode", "protocols.doubleHop", "protocols.entry",
// "protocols.lastWorking") and what follows from them for one server: the transports to try, in
// order, and the entry server of a double hop. Every getter reads the preference store at the
// time of the call, since pages write some of these preferences directly. Event-loop thread only.
class ProtocolSettings {
public:
  // Start-up loader: opens the preference store when nothing has yet.
  static void load();

  // The chosen mode; auto when none is stored or the stored name is no mode's.
  static ConnectionMode mode();
  static void setMode(ConnectionMode mode);
  static bool doubleHop();  // false when absent
  static void setDoubleHop(bool on);
  // The saved double-hop entry location; none means the entry is chosen automatically.
  static std::optional<QString> entryLocation();
  // None removes the saved location.
  static void setEntryLocation(const std::optional<QString>& location);
  // The transport that last gave a working tunnel; none when absent or not a transport's name.
  static std::optional<Transport> lastWorking();
  // Records the transport as the last working one and gives it back.
  static Transport connected(Transport transport);

  // Ghost is available: the remote flag "awg" is on and the device holds AmneziaWG keys.
  static bool isGhostOn();
  // The chosen mode, with ghost read as auto while ghost is not available.
  static ConnectionMode effectiveMode();
  // Whether the server can carry the transport (awg also needs ghost to be available).
  static bool supports(const Server& server, Transport transport);

  // The transports to try on the server, in order; empty when it supports none the mode allows.
  static std::vector<Transport> plan(const Server& server);
  // The transport order of auto mode in a restricted country.
  static std::vector<Transport> restrictedOrder();

  // The entry server of a double hop to `exit`: never in the exit's location nor in an `avoiding`
  // location; the saved entry location first when one of its servers is reachable. Null when no
  // other location is left.
  static ServerPtr entryFor(const Server& exit, const QSet<QString>& avoiding = {});
  // Among the proxy servers of the list other than `avoid`: the reachable ones (all of them when
  // none is) in hub order, else the first; null when the list has none.
  static ServerPtr preferredEntry(const std::vector<ServerPtr>& list, const Server* avoid = nullptr);

  // The modes to offer, in order; ghost only when it is available and a server of the list has
  // an AmneziaWG endpoint.
  static std::vector<ConnectionMode> visibleModes(const std::vector<ServerPtr>& servers);
};

}  // namespace zelmor
