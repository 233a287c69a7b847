#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "service/common/ip_address.h"
#include "service/platform/sim/sim_egress.h"
#include "tools/devworld/probe_pages.h"

namespace httplib {
class Server;
}

namespace zelmor::devworld {

// Puts the network check's pages behind the simulated machine: a request is answered only when the
// machine would carry a connection of an ordinary program to the world's address over a live
// egress (routes, filters in force, tunnel server, world), else its connection is closed
// unanswered. What an answered request and its answer carried counts on the interface the
// connection took. Without a machine folder every request is answered and nothing counts.
class ProbeGate {
public:
  // Throws std::invalid_argument when `worldAddress` is no IP address.
  ProbeGate(std::string simDir, const std::string& worldAddress);

  bool active() const { return !_simDir.empty(); }
  const std::string& simDir() const { return _simDir; }
  const brenvik::IpAddress& worldAddress() const { return _worldAddress; }

  // Guards the requests of `server`, whose pages the world serves at `port` of its address. Call
  // before the server runs.
  void guard(httplib::Server& server, std::uint16_t port) const;
  // Counts the answers' octets of the pages of a guarded server (hand it to ProbePages).
  ProbePages::Carried carried() const;

private:
  std::string _simDir;
  brenvik::IpAddress _worldAddress;
};

}  // namespace zelmor::devworld
