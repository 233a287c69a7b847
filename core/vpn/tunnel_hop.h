#pragma once

#include <QString>
#include <optional>

#include "core/servers/server.h"
#include "core/vpn/transport.h"

namespace zelmor {

// One leg of a tunnel: the host the outbound dials (always the server's host name), the
// transport, and the server whose endpoint of that transport gives the rest.
struct TunnelHop {
  QString host;
  Transport transport = Transport::vless;
  ServerPtr server;

  // The hop for `transport` on `server`. AmneziaWG only when the server has that endpoint; VLESS
  // and Hysteria 2 fall back to each other, so the hop's transport may differ from the one
  // asked for. None when the server offers none of them.
  static std::optional<TunnelHop> of(const ServerPtr& server, Transport transport);

  // Whether the server has an endpoint of that transport.
  static bool offers(const Server& server, Transport transport);
};

}  // namespace zelmor
