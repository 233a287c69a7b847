#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "core/vpn/tunnel_hop.h"
#include "core/vpn/xray_routing.h"

namespace zelmor {

// The proxy-engine document that the app hands the tunnel service for a VLESS or Hysteria 2
// tunnel. Every key and value is part of the contract with the service, which keeps the "dns",
// "outbounds", "routing" and "policy" sections and the tun inbound's "sniffing".
class XrayConfig {
public:
  // The split-tunnelling input, installed once by the desktop shell. Unset: everything but the
  // private ranges goes through the tunnel.
  static inline std::function<XrayRouting()> routingHook;

  // The document as one compact JSON text, keys in the contract's order. With an entry hop the
  // engine reaches the exit through the entry. Throws std::invalid_argument for an AmneziaWG hop
  // (or a hop whose server lacks its transport's endpoint). The text holds the servers'
  // credentials: it goes to the tunnel service only and is never logged.
  static QString build(const TunnelHop& exit, const std::optional<TunnelHop>& entry = std::nullopt);
};

}  // namespace zelmor
