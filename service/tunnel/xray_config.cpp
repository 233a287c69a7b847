/*
 * Builds the engine configuration from the app's document and produces loggable views of such
 * documents. buildXrayConfig decodes the text, copies selected sections into a fresh document with
 * the service's own log and tun inbound, then passes it through checkOutbounds and checkSections
 * before resolveOutbounds rewrites server addresses in place. The checks share membersNamed,
 * onlyMembers and walk, and the first failure ends the build with an error naming the member.
 * summarizeConfig, documentSecrets and scrubSecrets work separately on document text, giving a
 * short description, a list of secret values and a text with those values replaced. Nothing here
 * keeps state between calls.
 */
#include "service/tunnel/xray_config.h"

#include <algorithm>
#include <functional>
#include <set>

#include <fmt/format.h>

#include "service/common/ip_address.h"
#include "service/common/json_member.h"
#include "service/common/log.h"
#include "service/common/settings.h"
#include "service/common/text_format.h"
#include "service/pipe/pipe_json.h"

namespace brenvik {

using nlohmann::json;

namespace {

// The %v text of a document value: a text as itself, numbers in their shortest form, absent and
// null as "<nil>", lists and objects as compact JSON.
std::string valueText(const json* value) {
  if (value == nullptr || value->is_null()) return "<nil>";
  if (value->is_string()) return value->get<std::string>();
  return value->dump();
}

// A value of the document as the log shows it: the %v text, with no character that could end the line.
std::string shown(const json* value) {
  // Escaping comes after the text is formed, so member names and strings inside a dumped list or
  // object are covered as well as plain strings.
  return escapeControls(valueText(value));
}

const char* typeName(const json& value) {
  return value.type_name();
}

// Accepts the document in two forms: a JSON object, or a JSON string whose text is itself a JSON
// object. The string is unwrapped once only, so a string within a string is refused.
Result<json> decodeDocument(std::string_view config) {
  auto parsed = parseJson(config);
  if (parsed && parsed.value().is_object()) return std::move(parsed).value();
  const Error first =
      parsed ? Error(fmt::format("cannot decode {} as an object", typeName(parsed.value()))) : parsed.error();
  // A syntax error or a value that is neither object nor string ends here: the text [1] gives
  // "cannot decode array as an object" wrapped under "config". A string goes on to the second
  // parse, and the error prepared above is dropped.
  if (!parsed || !parsed.value().is_string()) return wrap("config", first);
  auto inner = parseJson(parsed.value().get<std::string>());
  if (!inner) return wrap("config", inner.error());
  if (!inner.value().is_object()) {
    return wrap("config", Error(fmt::format("cannot decode {} as an object", typeName(inner.value()))));
  }
  return std::move(inner).value();
}

// Interface name, addresses, MTU and routes are fixed here, so the app's document can't change
// them; sniffing is the one part taken from it. It is copied, and a null pointer leaves the member
// out altogether.
json tunInbound(const json* sniffing) {
  json inbound = {{"tag", "tun"}, {"protocol", "tun"}};
  inbound["settings"] = {
      {"name", "Zelmor"},
      {"desc", "Zelmor VPN"},
      {"mtu", 1500},
      {"gateway", {"172.19.0.1/30", "fdfe:dcba:9876::1/126"}},
      {"dns", Settings::defaultDnsServers()},
      {"autoSystemRoutingTable", {"0.0.0.0/0", "::/0"}},
      {"autoOutboundsInterface", "auto"},
  };
  if (sniffing != nullptr) inbound["sniffing"] = *sniffing;
  return inbound;
}

Status notAllowed(const std::string& memberPath) {
  return Error(fmt::format("config: {} not allowed", memberPath));
}

// The engine reads member names without regard to letter case, so every check here finds a member
// under any spelling of its name, and a name may be there more than once.
struct NamedMember {
  std::string name;  // as written
  // Points into the object that was searched, so the result is usable only while that object lives
  // and isn't modified.
  const json* value;
};

// Returns each matching member in the object's own order, keeping the spelling as written so that
// an error can quote it. A value that is not an object gives an empty list, which lets callers
// loop without testing the type first.
std::vector<NamedMember> membersNamed(const json& object, std::string_view name) {
  std::vector<NamedMember> found;
  if (!object.is_object()) return found;
  const std::string folded = foldMemberName(name);
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (foldMemberName(it.key()) == folded) found.push_back({it.key(), &*it});
  }
  return found;
}

// Allow-list check for one level: the first member whose folded name is not in the list fails,
// with the path and the name as written. Values are not looked into, and a non-object has no
// members to refuse. For example, path "dns" with a member "hosts" and the list {"servers"} gives
// "config: dns.hosts not allowed".
Status onlyMembers(const json& object, const std::string& path,
                   std::initializer_list<std::string_view> allowed) {
  if (!object.is_object()) return {};
  for (auto it = object.begin(); it != object.end(); ++it) {
    const std::string folded = foldMemberName(it.key());
    const bool known = std::any_of(allowed.begin(), allowed.end(),
                                   [&](std::string_view name) { return foldMemberName(name) == folded; });
    if (!known) return notAllowed(path + "." + it.key());
  }
  return {};
}

// Visits a value and everything inside it, depth first in member order, with the name of the member
// that holds it (empty for list items and the value itself) and its path; no recursion, so the depth
// of a document costs no stack. Stops at the first visit that fails.
using Visit = std::function<Status(const std::string& name, const json& value, const std::string& path)>;

Status walk(const json& root, const std::string& rootPath, const Visit& visit) {
  struct Pending {
    std::string name;
    const json* value;
    std::string path;
  };
  // An explicit stack of values still to visit, with the next one at the back. For
  // {"a":[1,2],"b":3} under the path "r" the visits are r, r.a, r.a[0], r.a[1], r.b.
  std::vector<Pending> pending{{std::string(), &root, rootPath}};
  while (!pending.empty()) {
    // Moved out before the pop because the pushes below may reallocate the vector, which would
    // leave a reference to its last element dangling. The JSON values are only pointed to, so the
    // visitor must not change the document.
    Pending next = std::move(pending.back());
    pending.pop_back();
    if (auto visited = visit(next.name, *next.value, next.path); !visited) return visited;
    const std::size_t first = pending.size();
    if (next.value->is_object()) {
      for (auto it = next.value->begin(); it != next.value->end(); ++it)
        pending.push_back({it.key(), &*it, next.path + "." + it.key()});
    } else if (next.value->is_array()) {
      for (std::size_t i = 0; i < next.value->size(); ++i)
        pending.push_back({std::string(), &(*next.value)[i], fmt::format("{}[{}]", next.path, i)});
    }
    // Children were pushed first to last but are taken from the back, so the new part is reversed
    // to visit the first child next. Entries below "first" are siblings of earlier levels and keep
    // their order.
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
  }
  return {};
}

// Members that make the engine read or write a file of this machine.
bool namesLocalFile(const std::string& name) {
  // The lookup uses the folded name, so entries have to be written in folded form; one with
  // capitals would not match.
  static const std::set<std::string> names = {"certificatefile", "keyfile", "masterkeylog", "dssettings"};
  return names.contains(foldMemberName(name));
}

// Refuses by member name alone, at any depth and whatever the value holds, and reports the full
// path of the first match.
Status noLocalFiles(const json& value, const std::string& path) {
  return walk(value, path, [](const std::string& name, const json&, const std::string& at) -> Status {
    if (namesLocalFile(name)) return notAllowed(at);
    return {};
  });
}

// "ext:<file>:<tag>" makes the engine read <file> from its own folder; anything but a bare file
// name there could name any file of this machine.
bool namesFileOutsideTheEngine(const json& value) {
  if (!value.is_string()) return false;
  const std::string& text = value.get_ref<const std::string&>();
  // The length test runs first so that substr(4) below can't start past the end and throw. The
  // prefix is compared folded, so "EXT:" counts too.
  if (text.size() < 4 || foldMemberName(std::string_view(text).substr(0, 4)) != "ext:") return false;
  const std::string_view rest = std::string_view(text).substr(4);
  // The file part ends at the next colon, or at the end of the text when there is none.
  // "ext:geo.dat:home" gives "geo.dat" and is accepted; "ext:../geo.dat:home" is refused for its
  // slash, and "ext::home" for its empty file name.
  const std::string_view file = rest.substr(0, rest.find(':'));
  return file.empty() || file.find_first_of("/\\") != std::string_view::npos ||
         file.find("..") != std::string_view::npos;
}

// Looks at string values at any depth and ignores the name of the member that holds them, so lists
// of matchers are covered item by item.
Status onlyBareFileNames(const json& value, const std::string& path) {
  return walk(value, path, [](const std::string&, const json& inner, const std::string& at) -> Status {
    if (namesFileOutsideTheEngine(inner)) return notAllowed(at);
    return {};
  });
}

bool isSecretKey(const std::string& name) {
  static const std::set<std::string> names = {
      "id", "password", "auth", "publickey", "privatekey", "shortid", "pinnedpeercertsha256", "seed", "psk"};
  const std::string folded = foldMemberName(name);
  // Short names such as "id" and "auth" must match in full, since as fragments they would also hit
  // unrelated names like "video". "password" and "secret" count anywhere in the name.
  return names.contains(folded) || folded.find("password") != std::string::npos ||
         folded.find("secret") != std::string::npos;
}

void collectSecrets(const json& value, std::set<std::string>& found) {
  (void)walk(value, std::string(), [&found](const std::string& name, const json& inner, const std::string&) {
    // Empty strings are left out because scrubSecrets searches for each value, and an empty one
    // would match at every position without end. The set also merges a value that occurs more than
    // once.
    if (inner.is_string() && isSecretKey(name) && !inner.get_ref<const std::string&>().empty())
      found.insert(inner.get<std::string>());
    return Status();
  });
}

}  // namespace

// Requires a non-empty list in which each outbound names an allowed protocol. An entry without the
// member, or one that isn't an object, fails as "<nil>".
Status checkOutbounds(const json& outbounds) {
  if (!outbounds.is_array() || outbounds.empty()) return Error("config: no outbounds");
  static const std::set<std::string> allowed = {"vless", "hysteria", "freedom", "blackhole"};
  for (const json& outbound : outbounds) {
    const auto protocols = membersNamed(outbound, "protocol");
    if (protocols.empty()) return Error("config: outbound <nil> not allowed");
    bool freedom = false;
    // With several spellings of the name present, each must hold an allowed protocol, and one
    // "freedom" among them is enough to trigger the redirect check. The protocol value itself is
    // compared exactly, case included.
    for (const NamedMember& protocol : protocols) {
      if (!protocol.value->is_string() || !allowed.contains(protocol.value->get<std::string>())) {
        return Error(fmt::format("config: outbound {} not allowed", valueText(protocol.value)));
      }
      freedom = freedom || protocol.value->get<std::string>() == "freedom";
    }
    if (!freedom) continue;
    for (const NamedMember& settings : membersNamed(outbound, "settings")) {
      for (const NamedMember& redirect : membersNamed(*settings.value, "redirect")) {
        // A null redirect counts as absent; any other value, even an empty string, is refused.
        if (!redirect.value->is_null()) return Error("config: freedom redirect not allowed");
      }
    }
  }
  return {};
}

// Restricts the sections copied from the app's document. For dns, policy levels, sniffing and
// routing rules it lists the permitted members, so a newly needed option must be added to its list
// here or the whole document is refused. Absent sections pass.
Status checkSections(const json& document) {
  for (const NamedMember& dns : membersNamed(document, "dns")) {
    if (auto checked = onlyMembers(*dns.value, dns.name, {"servers"}); !checked) return checked;
    if (auto checked = onlyBareFileNames(*dns.value, dns.name); !checked) return checked;
  }
  for (const NamedMember& policy : membersNamed(document, "policy")) {
    if (auto checked = onlyMembers(*policy.value, policy.name, {"levels"}); !checked) return checked;
    for (const NamedMember& levels : membersNamed(*policy.value, "levels")) {
      if (!levels.value->is_object()) continue;
      // Level keys are free, since they are identifiers rather than option names; only the members
      // inside each level are restricted, with errors such as "config: policy.levels.0.connIdle
      // not allowed".
      for (auto level = levels.value->begin(); level != levels.value->end(); ++level) {
        if (auto checked = onlyMembers(*level, policy.name + "." + levels.name + "." + level.key(),
                                       {"handshake", "uplinkOnly", "downlinkOnly"});
            !checked)
          return checked;
      }
    }
  }
  for (const NamedMember& inbounds : membersNamed(document, "inbounds")) {
    if (!inbounds.value->is_array()) continue;
    // The inbound is built by tunInbound, but its sniffing value comes from the app and therefore
    // needs checking like the other sections.
    for (const json& inbound : *inbounds.value) {
      for (const NamedMember& sniffing : membersNamed(inbound, "sniffing")) {
        if (auto checked = onlyMembers(*sniffing.value, sniffing.name, {"enabled", "destOverride"}); !checked)
          return checked;
      }
    }
  }
  for (const NamedMember& routing : membersNamed(document, "routing")) {
    if (auto checked = onlyMembers(*routing.value, routing.name, {"domainStrategy", "rules"}); !checked)
      return checked;
    for (const NamedMember& rules : membersNamed(*routing.value, "rules")) {
      if (!rules.value->is_array()) continue;
      for (std::size_t i = 0; i < rules.value->size(); ++i) {
        // The index counts from zero, so an unknown member "port" in the third rule is reported as
        // "routing.rules[2].port".
        const std::string path = fmt::format("{}.{}[{}]", routing.name, rules.name, i);
        if (auto checked = onlyMembers((*rules.value)[i], path,
                                       {"type", "ip", "domain", "process", "network", "outboundTag"});
            !checked)
          return checked;
      }
    }
    if (auto checked = onlyBareFileNames(*routing.value, routing.name); !checked) return checked;
  }
  for (const NamedMember& outbounds : membersNamed(document, "outbounds")) {
    if (!outbounds.value->is_array()) continue;
    // Outbounds have no list of permitted members here; they are searched to full depth for
    // members that name local files.
    for (std::size_t i = 0; i < outbounds.value->size(); ++i) {
      if (auto checked = noLocalFiles((*outbounds.value)[i], fmt::format("{}[{}]", outbounds.name, i));
          !checked)
        return checked;
    }
  }
  return {};
}

// Replaces server addresses with what "resolve" returns for them, in both places they may stand:
// settings.address and the address of each vnext entry. Values of another type and incomplete
// outbounds are skipped without an error, and nothing else is changed.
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

  // Points into the decoded document, which stays alive until the function returns. There is no
  // break in the loop, so with several tun inbounds the last one decides, even if it has no
  // sniffing.
  const json* sniffing = nullptr;
  if (const json* inbounds = jsonMember(app, "inbounds"); inbounds != nullptr && inbounds->is_array()) {
    for (const json& inbound : *inbounds) {
      const json* protocol = jsonMember(inbound, "protocol");
      if (protocol == nullptr || !protocol->is_string() || protocol->get<std::string>() != "tun") continue;
      sniffing = jsonMember(inbound, "sniffing");
    }
  }

  json document = json::object();
  document["log"] = xrayLogConfig();
  document["inbounds"] = json::array({tunInbound(sniffing)});
  // Only these four sections are carried over, under exactly these names; other top-level members
  // of the app's document are dropped. The checks below then run on the copy that is really
  // encoded, not on the input.
  for (const char* section : {"dns", "outbounds", "routing", "policy"}) {
    if (const json* value = jsonMember(app, section)) document[section] = *value;
  }

  const json* outbounds = jsonMember(document, "outbounds");
  // A missing section is passed as a null value, which is not an array and so gives "config: no
  // outbounds".
  if (auto checked = checkOutbounds(outbounds != nullptr ? *outbounds : json()); !checked)
    return checked.error();
  if (auto checked = checkSections(document); !checked) return checked.error();
  // Comes after both checks, so a refused document causes no lookups, and the member is known to
  // exist as a non-empty array. The operator[] therefore can't insert a null member here.
  resolveOutbounds(document["outbounds"], resolve);
  return encodeJson(document);
}

// Picks chosen members for the log instead of dumping the document: one line per outbound, then
// routing and DNS. Typical output is "outbound proxy: vless host:443 net=tcp security=tls sni=name
// fp=chrome". Missing members appear as "<nil>", and text that isn't a JSON object gives
// "unreadable".
std::string summarizeConfig(std::string_view documentText) {
  auto parsed = parseJson(documentText);
  if (!parsed || !parsed.value().is_object()) return "unreadable";
  const json& document = parsed.value();
  std::string summary;

  if (const json* outbounds = jsonMember(document, "outbounds");
      outbounds != nullptr && outbounds->is_array()) {
    for (const json& outbound : *outbounds) {
      std::string server, flow;
      const json* settings = jsonMember(outbound, "settings");
      if (settings != nullptr && settings->is_object()) {
        if (const json* address = jsonMember(*settings, "address")) {
          server = fmt::format("{}:{}", shown(address), shown(jsonMember(*settings, "port")));
        }
        const json* vnext = jsonMember(*settings, "vnext");
        if (vnext != nullptr && vnext->is_array() && !vnext->empty()) {
          const json& first = vnext->front();
          // The first vnext entry overrides an address found directly in settings. Further servers
          // and users are not shown, and of the user only the flow is read, not the id.
          server =
              fmt::format("{}:{}", shown(jsonMember(first, "address")), shown(jsonMember(first, "port")));
          const json* users = jsonMember(first, "users");
          if (users != nullptr && users->is_array() && !users->empty()) {
            const json* userFlow = jsonMember(users->front(), "flow");
            if (userFlow != nullptr && userFlow->is_string())
              flow = escapeControls(userFlow->get<std::string>());
          }
        }
      }
      std::string line = fmt::format("outbound {}: {}", shown(jsonMember(outbound, "tag")),
                                     shown(jsonMember(outbound, "protocol")));
      if (!server.empty()) line += " " + server;
      if (const json* stream = jsonMember(outbound, "streamSettings");
          stream != nullptr && stream->is_object()) {
        line += fmt::format(" net={} security={}", shown(jsonMember(*stream, "network")),
                            shown(jsonMember(*stream, "security")));
        for (const char* name : {"realitySettings", "tlsSettings"}) {
          const json* tls = jsonMember(*stream, name);
          if (tls == nullptr || !tls->is_object()) continue;
          line += fmt::format(" sni={} fp={}", shown(jsonMember(*tls, "serverName")),
                              shown(jsonMember(*tls, "fingerprint")));
        }
        const json* sockopt = jsonMember(*stream, "sockopt");
        if (sockopt != nullptr && sockopt->is_object()) {
          if (const json* via = jsonMember(*sockopt, "dialerProxy"))
            line += fmt::format(" via={}", shown(via));
        }
      }
      if (!flow.empty()) line += " flow=" + flow;
      summary += line + "\n";
    }
  }

  if (const json* routing = jsonMember(document, "routing"); routing != nullptr && routing->is_object()) {
    const json* rules = jsonMember(*routing, "rules");
    // Zero when rules is missing or not a list, which also keeps the loop below from dereferencing
    // a null pointer.
    const std::size_t count = rules != nullptr && rules->is_array() ? rules->size() : 0;
    summary += fmt::format("routing: {} rules, domainStrategy={}\n", count,
                           shown(jsonMember(*routing, "domainStrategy")));
    for (std::size_t i = 0; i < count; ++i) {
      const json& rule = (*rules)[i];
      std::vector<std::string> matchers;
      if (rule.is_object()) {
        for (const auto& [name, value] : rule.items()) {
          if (name == "type" || name == "outboundTag") continue;
          // Shows how many entries a matcher has, not what they are: a list of three domains
          // becomes "domain(3)" and a single text "network(1)".
          matchers.push_back(
              fmt::format("{}({})", escapeControls(name), value.is_array() ? value.size() : 1));
        }
      }
      std::sort(matchers.begin(), matchers.end());
      summary +=
          fmt::format("  -> {}: {}\n", shown(jsonMember(rule, "outboundTag")), joinText(matchers, " "));
    }
  }

  if (const json* dns = jsonMember(document, "dns"); dns != nullptr && dns->is_object()) {
    const json* servers = jsonMember(*dns, "servers");
    summary += fmt::format("dns: {}\n",
                           servers != nullptr ? escapeControls(encodeJson(*servers)) : std::string("null"));
  }
  return summary;
}

// Lists the distinct secret values, longest first. The order matters to scrubSecrets: with "abc"
// and "abcdef", replacing the short one first would leave "def" readable. Equal lengths stay in
// the set's alphabetical order, and text that does not parse gives an empty list.
std::vector<std::string> documentSecrets(std::string_view documentText) {
  auto parsed = parseJson(documentText);
  if (!parsed) return {};
  std::set<std::string> found;
  collectSecrets(parsed.value(), found);
  std::vector<std::string> secrets(found.begin(), found.end());
  std::stable_sort(secrets.begin(), secrets.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return secrets;
}

// Replaces each occurrence of each secret, in the order given, so callers should pass the longest
// first. The list must hold no empty string, or the inner loop would not end.
std::string scrubSecrets(std::string text, const std::vector<std::string>& secrets) {
  for (const std::string& secret : secrets) {
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at)) {
      text.replace(at, secret.size(), "[redacted]");
      // Skips the 10 characters of "[redacted]". Searching again from the same position would loop
      // forever on a secret such as "red", which the replacement itself contains.
      at += 10;
    }
  }
  return text;
}

}  // namespace brenvik
