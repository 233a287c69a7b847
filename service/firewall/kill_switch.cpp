#include "service/firewall/kill_switch.h"

#include <atomic>

namespace brenvik {

namespace {
std::atomic<bool> active{false};
}  // namespace

Result<std::unique_ptr<KillSwitchSession>> UnavailableKillSwitch::enable(Luid, bool) {
  return Error("kill switch is not available in this build");
}

bool killSwitchActive() {
  return active.load();
}

void setKillSwitchActive(bool value) {
  active.store(value);
}

}  // namespace brenvik
