#pragma once

#include <optional>
#include <string>
#include <vector>

#include "service/platform/filter_platform.h"

namespace brenvik::sim {

// The simulated process token. Every process holds a few ordinary groups; a process that the service
// manager started as the service also holds the service's own SID as an owner group. That identity
// lives in the environment variable below, so the child processes of the service (its proxy-engine
// worker) inherit it as they inherit the service's token.
inline constexpr char kServiceSidVariable[] = "ZELMOR_SIM_SERVICE_SID";

// The service SID of the named service: S-1-5-80 followed by five numbers derived from the name.
Sid serviceSidFor(const std::string& serviceName);

// Gives this process (and the processes it starts from now on) the service identity.
void grantServiceIdentity(const Sid& sid);
void dropServiceIdentity();

// The groups of a token whose environment holds `serviceSid` (or not).
std::vector<TokenGroup> tokenGroups(const std::optional<std::string>& serviceSid);
std::vector<TokenGroup> currentTokenGroups();
// The token of another running process, read from the environment it was started with.
std::optional<std::vector<TokenGroup>> tokenGroupsOf(int pid);

}  // namespace brenvik::sim
