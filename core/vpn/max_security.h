#pragma once

#include "core/servers/server.h"

namespace zelmor {

// The Maximum Security switch ("protocols.maxSecurity"): while it is on and the server list holds
// the hidden Maximum Security server, a run connects to that server alone, over VLESS. The switch
// lives in memory and is written through. Static members over one hidden instance; event-loop
// thread only.
class MaxSecurity {
public:
  // Takes the preference store (`ServerCatalog::load` hands it over) and reads the switch. Before
  // that the switch is off and writes are dropped.
  static void load();

  static bool on();
  // Sets the switch at once and stores it.
  static void setOn(bool on);
  // The catalogue holds a hidden server with a VLESS endpoint.
  static bool isAvailable();
  // That server while the switch is on; null otherwise.
  static ServerPtr server();

  static void resetForTesting();
};

}  // namespace zelmor
