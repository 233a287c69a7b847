#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "service/common/ip_address.h"
#include "service/common/ip_prefix.h"
#include "service/common/result.h"
#include "service/platform/awg_engine.h"
#include "service/platform/net_stack.h"
#include "service/platform/tunnel_adapter.h"
#include "service/tunnel/tunnel.h"

// The AmneziaWG tunnel: the engine in this process on the adapter "Zelmor", with a host route to the
// server pinned outside the tunnel.
namespace brenvik {

struct PipeRequest;

// Name resolution of an endpoint's host: an address comes back unchanged, a name that does not
// resolve too.
using HostResolve = std::function<std::string(const std::string&)>;

// What a tunnel start works on: the machine's stack, adapter driver and engine, and name resolution.
struct AwgPlatform {
  NetStack& stack;
  AdapterDriver& driver;
  AwgEngine& engine;
  HostResolve resolve;
};

// The machine's own.
AwgPlatform systemAwgPlatform();

inline constexpr std::int64_t kDefaultAwgMtu = 1280;

struct ResolvedEndpoint {
  std::string uapi;  // the text with every endpoint line holding an address
  IpAddress server;  // the address of the last endpoint line
};

// Rewrites each "endpoint=host:port" line to the host's address; every other line is kept as it is.
Result<ResolvedEndpoint> resolveEndpoint(std::string_view uapi, const HostResolve& resolve);

// The obfuscation parameters, allowed IPs and keepalive of the text, values cut at 24 bytes; keys,
// the endpoint and everything else stay out.
std::string awgParams(std::string_view uapi);

// Addresses, MTU (0 or less: 1280), interface settings, default routes and DNS of the adapter.
Status configureInterface(NetStack& stack, Luid luid, const std::vector<std::string>& addresses,
                          std::int64_t mtu, const std::vector<std::string>& dns);

// One running AmneziaWG tunnel. Safe to ask alive, traffic and health while another thread stops it.
class AwgTunnel final : public Tunnel {
public:
  explicit AwgTunnel(NetStack& stack) : _stack(stack) {}

  // Pins a host route to the server through the physical interface of its family's default route.
  Status pin(const IpAddress& server);
  // Hands the configured, running engine device to the tunnel.
  void setDevice(std::shared_ptr<AwgDevice> device);

  bool alive() override;
  std::string health() override;
  void stop() override;
  Traffic traffic() override;

private:
  struct PinnedRoute {
    Luid luid = 0;
    IpPrefix dest;
    IpAddress via;
  };

  NetStack& _stack;
  std::mutex _mutex;  // guards _dev and _pinned, never held across engine or stack calls
  std::shared_ptr<AwgDevice> _dev;
  std::vector<PinnedRoute> _pinned;
};

// Brings the tunnel up; every failure takes down what was built before it.
Result<std::shared_ptr<Tunnel>> startAwg(const AwgPlatform& platform, const std::string& uapi,
                                         const std::vector<std::string>& addresses, std::int64_t mtu,
                                         std::vector<std::string> dns);

// The starter of the pipe's "startAwg" on the machine's platform.
Result<std::shared_ptr<Tunnel>> startAwgTunnel(const PipeRequest& request);

}  // namespace brenvik
