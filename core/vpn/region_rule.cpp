/*
 * Hashes a region rule from the same two members that its equality compares, so equal rules hash
 * alike.
 */
#include "core/vpn/region_rule.h"

namespace {

void combine(std::size_t& seed, std::size_t value) {
  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

}  // namespace

std::size_t std::hash<zelmor::RegionRule>::operator()(const zelmor::RegionRule& rule) const noexcept {
  // Absent, false and true start from 0, 1 and 2, which keeps the three states apart.
  std::size_t seed = rule.ikev2Blocked ? (*rule.ikev2Blocked ? 2 : 1) : 0;
  if (!rule.protocolOrder) {
    combine(seed, 0x5bd1e995);
    return seed;
  }
  combine(seed, rule.protocolOrder->size());
  for (const zelmor::Transport transport : *rule.protocolOrder)
    combine(seed, static_cast<std::size_t>(transport));
  return seed;
}
