#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "core/vpn/transport.h"

namespace zelmor {

// One country's rule from the remote configuration: whether the country counts as restricted,
// and the transport order of auto mode there. Either may be absent.
struct RegionRule {
  std::optional<bool> ikev2Blocked;
  std::optional<std::vector<Transport>> protocolOrder;

  bool operator==(const RegionRule& other) const = default;
};

}  // namespace zelmor

template <>
struct std::hash<zelmor::RegionRule> {
  std::size_t operator()(const zelmor::RegionRule& rule) const noexcept;
};
