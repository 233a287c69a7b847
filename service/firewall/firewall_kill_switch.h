#pragma once

#include "service/firewall/kill_switch.h"
#include "service/platform/filter_platform.h"

namespace brenvik::firewall {

// The server's kill switch over the machine's filtering platform.
class FirewallKillSwitch final : public KillSwitch {
public:
  explicit FirewallKillSwitch(FilterPlatform& platform) : _platform(platform) {}
  Result<std::unique_ptr<KillSwitchSession>> enable(Luid adapter, bool lan) override;

private:
  FilterPlatform& _platform;
};

}  // namespace brenvik::firewall
