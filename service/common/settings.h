#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "service/common/timing.h"

namespace brenvik {

// The service's own settings: compiled-in defaults, each overridable by an environment variable
// (tests, the demo). There is no configuration file: everything else comes from pipe requests.
//
//   ZELMOR_PIPE_GROUP      group whose members may use the pipe and read the logs ("zelmor")
//   ZELMOR_DEFAULT_DNS     the two default resolvers, "a,b" ("1.1.1.1,8.8.8.8")
//   ZELMOR_RESOLVER_PORT   the port the built-in resolver asks (53)
//   ZELMOR_TIMING          overrides of the timing table, "watchTick=50ms,lonelyRelease=1s"
//
// A value that does not read is ignored and the default stays. Read once, on first use.
class Settings {
public:
  static std::string pipeGroup();
  static std::vector<std::string> defaultDnsServers();
  static std::uint16_t resolverPort();
  static Timing timing();

  static void setTimingForTesting(const Timing& timing);
  // Forgets what was read, so the next use reads the environment again.
  static void resetForTesting();
};

}  // namespace brenvik
