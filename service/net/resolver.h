#pragma once

#include <string>
#include <vector>

#include "service/common/clock.h"
#include "service/common/ip_address.h"
#include "service/common/result.h"

// Name resolution of the servers the tunnels dial: the system's resolver and the service's own,
// each question bounded in time.
namespace brenvik {

class HostResolver {
public:
  virtual ~HostResolver() = default;
  // Every address of the name, IPv4 and IPv6; an empty answer is an error.
  virtual Result<std::vector<IpAddress>> lookup(const std::string& name, Duration timeout) = 0;
};

// The name unchanged when it is an address or holds a ":"; else the first answer of the two
// resolvers (the built-in one first while the kill switch is active): its first IPv4 address, else
// its first address; the name unchanged when neither answers.
std::string resolveHost(const std::string& name, HostResolver& system, HostResolver& builtin);
// The same with the machine's resolvers.
std::string resolveHost(const std::string& name);

// resolveHost with a log line of the outcome and its time; an address is returned as it is, unlogged.
std::string resolveLogged(const std::string& name);

}  // namespace brenvik
