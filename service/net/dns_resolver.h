#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "service/net/resolver.h"
#include "service/platform/net_stack.h"

namespace brenvik {

// The service's own DNS client: A and AAAA questions over UDP, sent from this process to the DNS
// servers configured on the machine's interfaces, one server after another.
class DnsResolver final : public HostResolver {
public:
  // The servers are read from `stack` at each lookup and asked on `port`.
  DnsResolver(NetStack& stack, std::uint16_t port);

  Result<std::vector<IpAddress>> lookup(const std::string& name, Duration timeout) override;

  // The DNS servers of every interface, in table order, each once.
  std::vector<IpAddress> configuredServers();

  // The wire form of one question (recursion desired); nothing for a name DNS cannot carry.
  static std::optional<std::string> encodeQuery(std::uint16_t id, const std::string& name,
                                                std::uint16_t type);
  // The A and AAAA records of an answer to the question `id`; an error for a malformed or failed one.
  static Result<std::vector<IpAddress>> decodeAnswer(std::string_view message, std::uint16_t id);

private:
  Result<std::vector<IpAddress>> ask(const IpAddress& server, const std::string& name, SteadyTime deadline);

  NetStack& _stack;
  std::uint16_t _port;
};

}  // namespace brenvik
