/*
 * Turns a server's name into the text of one address by asking two resolvers in turn, and falls
 * back to the name itself, so a failure shows only as a result equal to the input. The shorter
 * overload builds the machine's resolvers for one call, and resolveLogged wraps that with timing
 * and a log line.
 */
#include "service/net/resolver.h"

#include "service/common/duration.h"
#include "service/common/log.h"
#include "service/common/settings.h"
#include "service/common/text_format.h"
#include "service/firewall/kill_switch.h"
#include "service/net/dns_resolver.h"
#include "service/net/system_resolver.h"

namespace brenvik {

std::string resolveHost(const std::string& name, HostResolver& system, HostResolver& builtin) {
  // The ":" also lets a text such as "host:443" through without a lookup.
  if (IpAddress::parse(name) || name.find(':') != std::string::npos) return name;
  HostResolver* order[2] = {&system, &builtin};
  if (killSwitchActive()) std::swap(order[0], order[1]);
  // The limit holds for each resolver separately, so a name that neither answers can take about
  // twice as long.
  const Duration each = Settings::timing().resolveEach;
  for (HostResolver* resolver : order) {
    auto answer = resolver->lookup(name, each);
    if (!answer || answer.value().empty()) continue;
    for (const IpAddress& address : answer.value()) {
      if (address.unmapped().is4()) return address.unmapped().toString();
    }
    return answer.value().front().toString();
  }
  return name;
}

std::string resolveHost(const std::string& name) {
  SystemResolver system;
  DnsResolver builtin(systemNetStack(), Settings::resolverPort());
  return resolveHost(name, system, builtin);
}

std::string resolveLogged(const std::string& name) {
  if (IpAddress::parse(name)) return name;
  Clock& clock = serviceClock();
  const SteadyTime start = clock.now();
  std::string result = resolveHost(name);
  const long long ms = wholeMilliseconds(clock.now() - start);
  // The name comes from the app's document: it must not be able to start a log line of its own.
  if (result == name) {
    logf("resolve {}: FAILED after {} ms (the core will try itself)", escapeControls(name), ms);
  } else {
    logf("resolve {} -> {} ({} ms)", escapeControls(name), result, ms);
  }
  return result;
}

}  // namespace brenvik
