/*
 * Checks a JSON document's outbounds and routing rules and returns the first problem as an error
 * worded like a failed config build. The first pass over the outbounds collects their tags and
 * checks the fields of the vless and hysteria ones. Dialer proxies and routing rules are resolved
 * after that, against the full set of tags, so an outbound may name one that stands later in the
 * list. Outbounds of other protocols get no field checks of their own.
 */
#include "service/platform/sim/engine_load_check.h"

#include <cmath>
#include <set>
#include <string>

#include <fmt/format.h>

#include "service/common/ip_address.h"
#include "service/common/ip_prefix.h"
#include "service/common/json_member.h"
#include "service/common/text_format.h"

namespace brenvik::sim {

using nlohmann::json;

namespace {

// Takes a pointer so that the result of jsonMember can be passed straight in; null, a non-string
// and an empty string all count as no text.
bool isText(const json* value) {
  return value != nullptr && value->is_string() && !value->get_ref<const std::string&>().empty();
}

bool isPort(const json* value) {
  if (value == nullptr || !value->is_number()) return false;
  const double port = value->get<double>();
  // Reading the number as a double keeps large and negative values from wrapping into the range.
  // 443 and 443.0 pass; 0, 443.5 and 70000 fail, as does the string "443" above.
  return port >= 1 && port <= 65535 && std::floor(port) == port;
}

std::string shown(const json& value) {
  // Bytes that are not valid UTF-8 are replaced; by default dump would throw on them, and this
  // text is meant for an error message.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

Status outboundError(const std::string& text) {
  return Error("failed to build outbound config\n> " + text);
}

Status routingError(const std::string& text) {
  return Error("failed to build routing config\n> " + text);
}

std::string tagOf(const json& outbound) {
  // A tag that is not a string is treated like a missing one: both give an empty text.
  const json* tag = jsonMember(outbound, "tag");
  return tag != nullptr && tag->is_string() ? tag->get<std::string>() : std::string();
}

Status checkVless(const json& outbound, const std::string& tag) {
  const json* settings = jsonMember(outbound, "settings");
  const json* vnext = settings != nullptr ? jsonMember(*settings, "vnext") : nullptr;
  // An empty list is refused like a missing one, since the loop below would otherwise pass it
  // without a check. The users list is handled the same way.
  if (vnext == nullptr || !vnext->is_array() || vnext->empty())
    return outboundError(fmt::format("vless {}: no server", quote(tag)));
  for (const json& server : *vnext) {
    if (!isText(jsonMember(server, "address")))
      return outboundError(fmt::format("vless {}: no address", quote(tag)));
    if (!isPort(jsonMember(server, "port")))
      return outboundError(fmt::format("vless {}: invalid port", quote(tag)));
    const json* users = jsonMember(server, "users");
    if (users == nullptr || !users->is_array() || users->empty())
      return outboundError(fmt::format("vless {}: no user", quote(tag)));
    for (const json& user : *users)
      if (!isText(jsonMember(user, "id")))
        return outboundError(fmt::format("vless {}: user without id", quote(tag)));
  }
  return {};
}

Status checkHysteria(const json& outbound, const std::string& tag) {
  const json* settings = jsonMember(outbound, "settings");
  if (settings == nullptr || !isText(jsonMember(*settings, "address")))
    return outboundError(fmt::format("hysteria {}: no address", quote(tag)));
  if (!isPort(jsonMember(*settings, "port")))
    return outboundError(fmt::format("hysteria {}: invalid port", quote(tag)));
  // The address and port stand directly in settings, without vless's server list, but the auth
  // text is under streamSettings.
  const json* stream = jsonMember(outbound, "streamSettings");
  const json* hysteria = stream != nullptr ? jsonMember(*stream, "hysteriaSettings") : nullptr;
  if (hysteria == nullptr || !isText(jsonMember(*hysteria, "auth")))
    return outboundError(fmt::format("hysteria {}: no auth", quote(tag)));
  return {};
}

bool isAddressOrRange(const json& entry) {
  if (!entry.is_string()) return false;
  const std::string& text = entry.get_ref<const std::string&>();
  if (text.find('/') != std::string::npos) return IpPrefix::parse(text).has_value();
  return IpAddress::parse(text).has_value();
}

bool isDomainMatcher(const json& entry) {
  if (!entry.is_string()) return false;
  const std::string& text = entry.get_ref<const std::string&>();
  for (const char* prefix : {"domain:", "full:", "regexp:", "keyword:", "geosite:"}) {
    const std::string_view start(prefix);
    // The prefix needs something after it: "full:example.com" passes, "full:" alone does not. Text
    // with none of the prefixes is refused below.
    if (text.starts_with(start)) return text.size() > start.size();
  }
  return false;
}

Status checkRule(const json& rule, std::size_t index, const std::set<std::string>& tags) {
  const json* target = jsonMember(rule, "outboundTag");
  // The type is tested before the value is read, because get<std::string>() throws on any other
  // type.
  if (target == nullptr || !target->is_string() || !tags.contains(target->get<std::string>())) {
    const std::string named =
        target != nullptr && target->is_string() ? quote(target->get<std::string>()) : "none";
    return routingError(fmt::format("rule {}: outbound tag {} not found", index, named));
  }
  // Both ip and domain are optional: a rule without them, or with empty lists, needs only a known
  // outbound tag.
  if (const json* ips = jsonMember(rule, "ip")) {
    if (!ips->is_array()) return routingError(fmt::format("rule {}: ip is not a list", index));
    for (const json& entry : *ips)
      if (!isAddressOrRange(entry))
        return routingError(fmt::format("rule {}: invalid IP {}", index, shown(entry)));
  }
  if (const json* domains = jsonMember(rule, "domain")) {
    if (!domains->is_array()) return routingError(fmt::format("rule {}: domain is not a list", index));
    for (const json& entry : *domains)
      if (!isDomainMatcher(entry))
        return routingError(fmt::format("rule {}: invalid domain rule {}", index, shown(entry)));
  }
  return {};
}

}  // namespace

Status checkEngineLoad(const json& document) {
  const json* outbounds = jsonMember(document, "outbounds");
  // Without a list of outbounds the check ends here, so routing rules are not looked at either.
  if (outbounds == nullptr || !outbounds->is_array()) return {};
  std::set<std::string> tags;
  for (const json& outbound : *outbounds) {
    const std::string tag = tagOf(outbound);
    // Several outbounds may go without a tag; only non-empty tags enter the set, and insert
    // reports false for one already there.
    if (!tag.empty() && !tags.insert(tag).second)
      return outboundError(fmt::format("duplicate outbound tag {}", quote(tag)));
    const json* protocol = jsonMember(outbound, "protocol");
    const std::string name = protocol != nullptr && protocol->is_string() ? protocol->get<std::string>() : "";
    if (name == "vless") {
      if (auto checked = checkVless(outbound, tag); !checked) return checked;
    } else if (name == "hysteria") {
      if (auto checked = checkHysteria(outbound, tag); !checked) return checked;
    }
  }
  for (const json& outbound : *outbounds) {
    const json* stream = jsonMember(outbound, "streamSettings");
    const json* sockopt = stream != nullptr ? jsonMember(*stream, "sockopt") : nullptr;
    const json* dialer = sockopt != nullptr ? jsonMember(*sockopt, "dialerProxy") : nullptr;
    if (dialer == nullptr) continue;
    // An empty name fails too, as the set holds no empty tag. A value that is not a string is
    // shown as its JSON text.
    if (!dialer->is_string() || !tags.contains(dialer->get<std::string>()))
      return outboundError(
          fmt::format("outbound {}: dialer proxy {} not found", quote(tagOf(outbound)),
                      dialer->is_string() ? quote(dialer->get<std::string>()) : shown(*dialer)));
  }
  const json* routing = jsonMember(document, "routing");
  const json* rules = routing != nullptr ? jsonMember(*routing, "rules") : nullptr;
  if (rules == nullptr) return {};
  if (!rules->is_array()) return routingError("rules is not a list");
  // Rules are counted from zero in the messages: a fault in the third one is reported as rule 2.
  for (std::size_t i = 0; i < rules->size(); ++i)
    if (auto checked = checkRule((*rules)[i], i, tags); !checked) return checked;
  return {};
}

}  // namespace brenvik::sim
