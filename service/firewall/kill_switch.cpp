/*
 * Holds one process-wide atomic flag, false at start, shared by readers and writers.
 */
#include "service/firewall/kill_switch.h"

#include <atomic>

namespace brenvik {

namespace {
std::atomic<bool> active{false};
}  // namespace

bool killSwitchActive() {
  return active.load();
}

void setKillSwitchActive(bool value) {
  active.store(value);
}

}  // namespace brenvik
