/*
 * Turns the app's request into the document the engine gets, and prepares what may be logged about
 * it. buildXrayConfig() decodes the request, starts a fresh document, copies four sections into
 * it, checks the result and only then resolves server names, so a refused request causes no
 * lookups. Everything else the app sent is dropped, except the sniffing settings of its tun
 * inbound. The summary and the secret list are both made from the finished text, not from the
 * request. The functions keep no state between calls apart from constant name sets.
 */
#include "service/xray_config.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "service/ip_address.h"
#include "service/log.h"
#include "service/pipe_json.h"
#include "service/settings.h"
#include "service/text_format.h"

namespace brenvik {

using nlohmann::json;

namespace {

// The %v text of a document value: a text as itself, numbers in their shortest form, absent and
// null as "<nil>", lists and objects as compact JSON.
std::string valueText(const json* value) {
  if (value == nullptr || value->is_null()) return "<nil>";
  // Taken before dump(), which would put quotes around the text.
  if (value->is_string()) return value->get<std::string>();
  return value->dump();
}

// A null pointer stands for both "not an object" and "no such member", while a member that is JSON
// null gives a valid pointer. The pointer leads into `object`, so it holds only while that value
// lives and is not changed.
const json* member(const json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

const char* typeName(const json& value) {
  return value.type_name();
}

// Accepts {"dns":{}} as well as the same object written inside a JSON string. Only one layer of
// string is unwrapped: a string within the string is an error.
Result<json> decodeDocument(std::string_view config) {
  auto parsed = parseJson(config);
  if (parsed && parsed.value().is_object()) return std::move(parsed).value();
  // Kept for the case where no second decoding is tried: a list gives "cannot decode array as an
  // object", broken JSON gives the parser's own error.
  const Error first =
      parsed ? Error(fmt::format("cannot decode {} as an object", typeName(parsed.value()))) : parsed.error();
  if (!parsed || !parsed.value().is_string()) return wrap("config", first);
  auto inner = parseJson(parsed.value().get<std::string>());
  if (!inner) return wrap("config", inner.error());
  if (!inner.value().is_object()) {
    return wrap("config", Error(fmt::format("cannot decode {} as an object", typeName(inner.value()))));
  }
  return std::move(inner).value();
}

json tunInbound(const json* sniffing) {
  json inbound = {{"tag", "tun"}, {"protocol", "tun"}};
  // In these braces the JSON library makes an object of a list whose items are all pairs starting
  // with a string, and an array of other lists. So the outer list becomes an object, while
  // "gateway" with its two plain strings stays an array.
  inbound["settings"] = {
      {"name", "Zelmor"},
      {"desc", "Zelmor VPN"},
      {"mtu", 1500},
      {"gateway", {"172.19.0.1/30", "fdfe:dcba:9876::1/126"}},
      {"dns", Settings::defaultDnsServers()},
      {"autoSystemRoutingTable", {"0.0.0.0/0", "::/0"}},
      {"autoOutboundsInterface", "auto"},
  };
  // The member is left out when the app sent none, so the engine's own default applies.
  if (sniffing != nullptr) inbound["sniffing"] = *sniffing;
  return inbound;
}

Status notAllowed(const std::string& memberPath) {
  return Error(fmt::format("config: {} not allowed", memberPath));
}

// An allow list: a member nobody thought of is refused, not passed on. A value that is no object
// has no members and passes. A new member written by the app must be added at the matching call in
// checkSections().
Status onlyMembers(const json& object, const std::string& path, const std::set<std::string>& allowed) {
  if (!object.is_object()) return {};
  for (const auto& [name, value] : object.items()) {
    if (!allowed.contains(name)) return notAllowed(path + "." + name);
  }
  return {};
}

// Members of stream settings that make the engine read or write a file of this machine.
bool namesLocalFile(const std::string& name) {
  static const std::set<std::string> names = {"certificateFile", "keyFile", "masterKeyLog", "dsSettings"};
  return names.contains(name);
}

// Walks objects and lists to the bottom and stops at the first refused name, whatever value it
// holds. The path grows with each step, so the error can point at the exact place, as in
// "outbounds[0].streamSettings.tlsSettings.certificates[1].keyFile".
Status noLocalFiles(const json& value, const std::string& path) {
  if (value.is_object()) {
    for (const auto& [name, inner] : value.items()) {
      if (namesLocalFile(name)) return notAllowed(path + "." + name);
      if (auto checked = noLocalFiles(inner, path + "." + name); !checked) return checked;
    }
  } else if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (auto checked = noLocalFiles(value[i], fmt::format("{}[{}]", path, i)); !checked) return checked;
    }
  }
  return {};
}

// The short names are compared whole, since looking for "id" inside names would also hit "idle".
// "password" and "secret" are looked for anywhere and in any case, so "obfsPassword" counts as
// well.
bool isSecretKey(const std::string& name) {
  static const std::set<std::string> names = {
      "id", "password", "auth", "publicKey", "privateKey", "shortId", "pinnedPeerCertSha256", "seed", "psk"};
  if (names.contains(name)) return true;
  std::string lowered = name;
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return lowered.find("password") != std::string::npos || lowered.find("secret") != std::string::npos;
}

void collectSecrets(const json& value, std::set<std::string>& found) {
  if (value.is_object()) {
    for (const auto& [name, inner] : value.items()) {
      // Empty texts are left out because scrubSecrets() would never finish on one. A secret name
      // that holds an object or a list is searched further, by the names inside it.
      if (inner.is_string() && isSecretKey(name) && !inner.get<std::string>().empty()) {
        found.insert(inner.get<std::string>());
      } else {
        collectSecrets(inner, found);
      }
    }
  } else if (value.is_array()) {
    for (const auto& inner : value)
      collectSecrets(inner, found);
  }
}

}  // namespace

// A missing, null or empty list is an error, since the engine would have no way out for the
// traffic.
Status checkOutbounds(const json& outbounds) {
  if (!outbounds.is_array() || outbounds.empty()) return Error("config: no outbounds");
  static const std::set<std::string> allowed = {"vless", "hysteria", "freedom", "blackhole"};
  for (const json& outbound : outbounds) {
    const json* protocol = member(outbound, "protocol");
    // The tests run in this order so that the pointer and the type are known to be good before
    // get() is called. An outbound without a protocol is reported as "outbound <nil> not allowed".
    if (protocol == nullptr || !protocol->is_string() || !allowed.contains(protocol->get<std::string>())) {
      return Error(fmt::format("config: outbound {} not allowed", valueText(protocol)));
    }
    if (protocol->get<std::string>() == "freedom") {
      const json* settings = member(outbound, "settings");
      const json* redirect = settings != nullptr ? member(*settings, "redirect") : nullptr;
      // A redirect of null counts as absent and is accepted.
      if (redirect != nullptr && !redirect->is_null()) return Error("config: freedom redirect not allowed");
    }
  }
  return {};
}

// Runs on the new document, not on the app's request. Sections that are absent are skipped here;
// the need for outbounds is enforced by checkOutbounds().
Status checkSections(const json& document) {
  if (const json* dns = member(document, "dns")) {
    if (auto checked = onlyMembers(*dns, "dns", {"servers"}); !checked) return checked;
  }
  if (const json* policy = member(document, "policy")) {
    if (auto checked = onlyMembers(*policy, "policy", {"levels"}); !checked) return checked;
    if (const json* levels = member(*policy, "levels"); levels != nullptr && levels->is_object()) {
      // The level names themselves are free, as they are keys chosen by the app; only the members
      // below each are limited. An extra "stats" in level 0 gives "config: policy.levels.0.stats
      // not allowed".
      for (const auto& [level, settings] : levels->items()) {
        if (auto checked =
                onlyMembers(settings, "policy.levels." + level, {"handshake", "uplinkOnly", "downlinkOnly"});
            !checked)
          return checked;
      }
    }
  }
  // The one inbound here is the service's own, and its sniffing settings are the only part copied
  // from the app.
  if (const json* inbounds = member(document, "inbounds"); inbounds != nullptr && inbounds->is_array()) {
    for (const json& inbound : *inbounds) {
      if (const json* sniffing = member(inbound, "sniffing")) {
        if (auto checked = onlyMembers(*sniffing, "sniffing", {"enabled", "destOverride"}); !checked)
          return checked;
      }
    }
  }
  if (const json* routing = member(document, "routing")) {
    if (auto checked = onlyMembers(*routing, "routing", {"domainStrategy", "rules"}); !checked)
      return checked;
    if (const json* rules = member(*routing, "rules"); rules != nullptr && rules->is_array()) {
      for (std::size_t i = 0; i < rules->size(); ++i) {
        if (auto checked = onlyMembers((*rules)[i], fmt::format("routing.rules[{}]", i),
                                       {"type", "ip", "domain", "process", "network", "outboundTag"});
            !checked)
          return checked;
      }
    }
  }
  if (const json* outbounds = member(document, "outbounds"); outbounds != nullptr && outbounds->is_array()) {
    for (std::size_t i = 0; i < outbounds->size(); ++i) {
      if (const json* stream = member((*outbounds)[i], "streamSettings")) {
        if (auto checked = noLocalFiles(*stream, fmt::format("outbounds[{}].streamSettings", i)); !checked)
          return checked;
      }
    }
  }
  return {};
}

// Skips anything that doesn't have the expected shape, without an error. Both places for an
// address are handled, so an outbound that has both gets both replaced.
void resolveOutbounds(json& outbounds, const ResolveFunction& resolve) {
  if (!outbounds.is_array()) return;
  for (json& outbound : outbounds) {
    if (!outbound.is_object()) continue;
    const auto settings = outbound.find("settings");
    if (settings == outbound.end() || !settings->is_object()) continue;
    if (const auto address = settings->find("address"); address != settings->end() && address->is_string()) {
      *address = resolve(address->get<std::string>());
    }
    const auto vnext = settings->find("vnext");
    // Each server in the list is resolved, although summarizeConfig() shows only the first.
    if (vnext == settings->end() || !vnext->is_array()) continue;
    for (json& server : *vnext) {
      if (!server.is_object()) continue;
      if (const auto address = server.find("address"); address != server.end() && address->is_string()) {
        *address = resolve(address->get<std::string>());
      }
    }
  }
}

Result<std::string> buildXrayConfig(std::string_view config, const ResolveFunction& resolve) {
  auto decoded = decodeDocument(config);
  if (!decoded) return decoded.error();
  const json& app = decoded.value();

  const json* sniffing = nullptr;
  if (const json* inbounds = member(app, "inbounds"); inbounds != nullptr && inbounds->is_array()) {
    for (const json& inbound : *inbounds) {
      const json* protocol = member(inbound, "protocol");
      // If the app sends several tun inbounds, the last one decides, even when it has no sniffing
      // settings: the pointer is then null again.
      if (protocol == nullptr || !protocol->is_string() || protocol->get<std::string>() != "tun") continue;
      sniffing = member(inbound, "sniffing");
    }
  }

  json document = json::object();
  document["log"] = xrayLogConfig();
  // json::array() states that this is a list of one; plain braces around a single JSON value can
  // be read as a copy of that value.
  document["inbounds"] = json::array({tunInbound(sniffing)});
  // Only these names are copied, so a "log" or other section from the app cannot replace the
  // service's. A section given as null is copied as null.
  for (const char* section : {"dns", "outbounds", "routing", "policy"}) {
    if (const json* value = member(app, section)) document[section] = *value;
  }

  const json* outbounds = member(document, "outbounds");
  // A missing section is checked as null and refused with "no outbounds". This must come before
  // document["outbounds"] below, which would otherwise create the member.
  if (auto checked = checkOutbounds(outbounds != nullptr ? *outbounds : json()); !checked)
    return checked.error();
  if (auto checked = checkSections(document); !checked) return checked.error();
  resolveOutbounds(document["outbounds"], resolve);
  return encodeJson(document);
}

// Builds the text from chosen members only, one line for each outbound and rule. Missing members
// show as "<nil>", so an incomplete document still gives a summary.
std::string summarizeConfig(std::string_view documentText) {
  auto parsed = parseJson(documentText);
  if (!parsed || !parsed.value().is_object()) return "unreadable";
  const json& document = parsed.value();
  std::string summary;

  if (const json* outbounds = member(document, "outbounds"); outbounds != nullptr && outbounds->is_array()) {
    for (const json& outbound : *outbounds) {
      std::string server, flow;
      const json* settings = member(outbound, "settings");
      if (settings != nullptr && settings->is_object()) {
        if (const json* address = member(*settings, "address")) {
          server = fmt::format("{}:{}", valueText(address), valueText(member(*settings, "port")));
        }
        const json* vnext = member(*settings, "vnext");
        if (vnext != nullptr && vnext->is_array() && !vnext->empty()) {
          const json& first = vnext->front();
          // The first "vnext" server takes precedence over a direct address. The result looks like
          // "host:443", or "host:<nil>" without a port.
          server =
              fmt::format("{}:{}", valueText(member(first, "address")), valueText(member(first, "port")));
          const json* users = member(first, "users");
          if (users != nullptr && users->is_array() && !users->empty()) {
            const json* userFlow = member(users->front(), "flow");
            if (userFlow != nullptr && userFlow->is_string()) flow = userFlow->get<std::string>();
          }
        }
      }
      std::string line = fmt::format("outbound {}: {}", valueText(member(outbound, "tag")),
                                     valueText(member(outbound, "protocol")));
      if (!server.empty()) line += " " + server;
      if (const json* stream = member(outbound, "streamSettings"); stream != nullptr && stream->is_object()) {
        line += fmt::format(" net={} security={}", valueText(member(*stream, "network")),
                            valueText(member(*stream, "security")));
        // Both blocks are looked at, so an outbound that carries both gets two sni/fp pairs, with
        // the reality one first.
        for (const char* name : {"realitySettings", "tlsSettings"}) {
          const json* tls = member(*stream, name);
          if (tls == nullptr || !tls->is_object()) continue;
          line += fmt::format(" sni={} fp={}", valueText(member(*tls, "serverName")),
                              valueText(member(*tls, "fingerprint")));
        }
        const json* sockopt = member(*stream, "sockopt");
        if (sockopt != nullptr && sockopt->is_object()) {
          if (const json* via = member(*sockopt, "dialerProxy"))
            line += fmt::format(" via={}", valueText(via));
        }
      }
      if (!flow.empty()) line += " flow=" + flow;
      summary += line + "\n";
    }
  }

  if (const json* routing = member(document, "routing"); routing != nullptr && routing->is_object()) {
    const json* rules = member(*routing, "rules");
    // A count of 0 for missing or malformed rules also protects the loop below, which dereferences
    // `rules`.
    const std::size_t count = rules != nullptr && rules->is_array() ? rules->size() : 0;
    summary += fmt::format("routing: {} rules, domainStrategy={}\n", count,
                           valueText(member(*routing, "domainStrategy")));
    for (std::size_t i = 0; i < count; ++i) {
      const json& rule = (*rules)[i];
      std::vector<std::string> matchers;
      if (rule.is_object()) {
        for (const auto& [name, value] : rule.items()) {
          if (name == "type" || name == "outboundTag") continue;
          // Gives the number of entries, not the entries: a rule with three domains and one
          // network text reads "domain(3) network(1)".
          matchers.push_back(fmt::format("{}({})", name, value.is_array() ? value.size() : 1));
        }
      }
      std::sort(matchers.begin(), matchers.end());
      summary +=
          fmt::format("  -> {}: {}\n", valueText(member(rule, "outboundTag")), joinText(matchers, " "));
    }
  }

  if (const json* dns = member(document, "dns"); dns != nullptr && dns->is_object()) {
    const json* servers = member(*dns, "servers");
    summary += fmt::format("dns: {}\n", servers != nullptr ? encodeJson(*servers) : std::string("null"));
  }
  return summary;
}

// The set removes duplicates, so a key shared by several outbounds is searched for once. Text that
// cannot be parsed gives an empty list.
std::vector<std::string> documentSecrets(std::string_view documentText) {
  auto parsed = parseJson(documentText);
  if (!parsed) return {};
  std::set<std::string> found;
  collectSecrets(parsed.value(), found);
  std::vector<std::string> secrets(found.begin(), found.end());
  // Length decides because one secret may begin another: with "abc" replaced before "abcdef", the
  // text would keep "def". Equal lengths stay in the set's alphabetical order.
  std::stable_sort(secrets.begin(), secrets.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return secrets;
}

// The secrets must not be empty: find() matches an empty text at every position, and each
// replacement makes the text 10 longer, so the end would never be reached.
std::string scrubSecrets(std::string text, const std::vector<std::string>& secrets) {
  for (const std::string& secret : secrets) {
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at)) {
      text.replace(at, secret.size(), "[redacted]");
      // Steps over the 10 characters of "[redacted]", so that a secret which occurs in that word,
      // such as "red", is not found again in its own replacement.
      at += 10;
    }
  }
  return text;
}

}  // namespace brenvik
