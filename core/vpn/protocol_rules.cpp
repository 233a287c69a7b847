/*
 * Parses the per-country rules out of JSON and finds the one for the device's country. The region
 * parser hands each order list to the transport parser, while the lookup reads the map held by the
 * remote configuration. Codes are upper-cased both when parsed and when looked up, so the case of
 * either side does not matter.
 */
#include "core/vpn/protocol_rules.h"

#include <algorithm>

#include "core/config/region.h"
#include "core/config/remote_config.h"

namespace zelmor {

std::map<QString, RegionRule> ProtocolRules::regions(const nlohmann::ordered_json& value) {
  std::map<QString, RegionRule> rules;
  if (!value.is_object()) return rules;
  for (const auto& [key, entry] : value.items()) {
    if (!entry.is_object()) continue;
    RegionRule rule;
    if (const auto blocked = entry.find("ikev2Blocked"); blocked != entry.end() && blocked->is_boolean())
      rule.ikev2Blocked = blocked->get<bool>();
    if (const auto order = entry.find("protocolOrder"); order != entry.end())
      rule.protocolOrder = transports(*order);
    // An order without a usable name has come back as none, so such an entry survives only through
    // a boolean ikev2Blocked.
    if (!rule.ikev2Blocked && !rule.protocolOrder) continue;
    rules[QString::fromStdString(key).toUpper()] = std::move(rule);
  }
  return rules;
}

std::optional<std::vector<Transport>> ProtocolRules::transports(const nlohmann::ordered_json& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<Transport> order;
  for (const auto& element : value) {
    if (!element.is_string()) continue;
    const std::optional<Transport> transport =
        transportNamed(QString::fromStdString(element.get_ref<const std::string&>()).trimmed().toLower());
    // The first mention keeps its place: " VLESS", "awg", "vless" gives vless, awg.
    if (transport && std::find(order.begin(), order.end(), *transport) == order.end())
      order.push_back(*transport);
  }
  if (order.empty()) return std::nullopt;
  return order;
}

std::optional<RegionRule> ProtocolRules::currentRegion() {
  const std::optional<QString> country = Region::country();
  if (!country) return std::nullopt;
  const std::map<QString, RegionRule>& rules = RemoteConfig::regions();
  const auto rule = rules.find(country->toUpper());
  if (rule == rules.end()) return std::nullopt;
  return rule->second;
}

}  // namespace zelmor
