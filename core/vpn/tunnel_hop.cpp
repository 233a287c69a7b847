/*
 * Settles which transport a hop really uses by asking which endpoints the server has.
 */
#include "core/vpn/tunnel_hop.h"

namespace zelmor {

bool TunnelHop::offers(const Server& server, Transport transport) {
  switch (transport) {
    case Transport::vless:
      return server.vless.has_value();
    case Transport::hysteria2:
      return server.hysteria2.has_value();
    case Transport::awg:
      return server.awg.has_value();
  }
  return false;
}

std::optional<TunnelHop> TunnelHop::of(const ServerPtr& server, Transport transport) {
  if (!server) return std::nullopt;
  const auto hop = [&](Transport chosen) { return TunnelHop{server->hostname, chosen, server}; };
  if (transport == Transport::awg) {
    if (offers(*server, Transport::awg)) return hop(Transport::awg);
    return std::nullopt;
  }
  // The transport asked for is tried first. Asking for hysteria2 on a server with only vless gives
  // a vless hop, so callers must take the transport from the result.
  const Transport other = transport == Transport::vless ? Transport::hysteria2 : Transport::vless;
  for (const Transport candidate : {transport, other})
    if (offers(*server, candidate)) return hop(candidate);
  return std::nullopt;
}

}  // namespace zelmor
