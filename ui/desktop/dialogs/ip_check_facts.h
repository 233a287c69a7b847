#pragma once

#include <QString>
#include <optional>

#include "core/servers/server.h"

namespace zelmor {

class ConnectionController;

// What the IP check shows, taken once from the controller, the tunnel's exit and the device's own
// connection: the server is the one in use, else the selected one, else the suggested one, and
// the machine counts as protected while the tunnel is up with such a server.
struct IpCheckFacts {
  ServerPtr server;
  bool protectedNow = false;
  QString address;
  QString location;
  QString provider;
  // The device's own address, struck through under the verdict while protected; none when unknown
  // or not protected.
  std::optional<QString> realAddress;

  static IpCheckFacts of(const ConnectionController& controller);
};

}  // namespace zelmor
