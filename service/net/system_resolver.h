#pragma once

#include "service/net/resolver.h"

namespace brenvik {

// The operating system's resolution (getaddrinfo), as any program gets it. The question runs on a
// thread of its own, so a resolver that hangs costs the caller no more than the time-out.
class SystemResolver final : public HostResolver {
public:
  Result<std::vector<IpAddress>> lookup(const std::string& name, Duration timeout) override;
};

}  // namespace brenvik
