#pragma once

#include <QString>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "core/vpn/region_rule.h"
#include "core/vpn/transport.h"

namespace zelmor {

// The per-country protocol rules that come with the remote configuration. Malformed rules are
// skipped entry by entry, never rejected as a whole.
class ProtocolRules {
public:
  // The "regions" value: upper-case country code to rule. A value that is not an object gives no
  // rules; an entry whose value is not an object, or that holds neither member, is dropped; a
  // later key that upper-cases to the same code replaces the earlier one.
  static std::map<QString, RegionRule> regions(const nlohmann::ordered_json& value);
  // A list of transport names (trimmed, any case; unknown names, non-texts and repeats skipped);
  // none when the value is not a list or nothing is left.
  static std::optional<std::vector<Transport>> transports(const nlohmann::ordered_json& value);
  // The rule of the device's country: none without a country or without a rule for it.
  static std::optional<RegionRule> currentRegion();
};

}  // namespace zelmor
