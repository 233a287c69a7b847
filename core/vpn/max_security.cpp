/*
 * Keeps a switch in memory, mirrors it to the preference store and, while it is on, offers the
 * catalogue's hidden server. Until load has found the store loaded, a change stays in memory only
 * and the next load overwrites it.
 */
#include "core/vpn/max_security.h"

#include "core/platform/preferences.h"
#include "core/servers/server_catalog.h"

namespace zelmor {

namespace {

const QString onKey = QStringLiteral("protocols.maxSecurity");

struct State {
  bool on = false;
  bool storeTaken = false;
};

State& state() {
  static State instance;
  return instance;
}

}  // namespace

void MaxSecurity::load() {
  State& s = state();
  s.storeTaken = Preferences::isLoaded();
  // A value never stored counts as off.
  s.on = s.storeTaken && Preferences::boolValue(onKey).value_or(false);
}

bool MaxSecurity::on() {
  return state().on;
}

void MaxSecurity::setOn(bool on) {
  state().on = on;
  if (state().storeTaken) Preferences::setBool(onKey, on);
}

bool MaxSecurity::isAvailable() {
  const ServerPtr hidden = ServerCatalog::maxSecurityServer();
  return hidden && hidden->vless;
}

// Can be null with the switch on, when the catalogue has no suitable server.
ServerPtr MaxSecurity::server() {
  if (!on() || !isAvailable()) return nullptr;
  return ServerCatalog::maxSecurityServer();
}

void MaxSecurity::resetForTesting() {
  state() = State{};
}

}  // namespace zelmor
