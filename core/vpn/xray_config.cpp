/*
 * Builds the Xray configuration, as JSON text, for a tunnel through one server or two. The routing
 * hook, if set, is asked once per build, and its answer shapes both the direct outbound and the
 * rules. Each hop becomes an outbound for its transport, and with an entry the exit's outbound
 * dials through the entry's. Rules and dialer refer to outbounds by tag, so a tag must be spelled
 * the same where it is defined and where it is used.
 */
#include "core/vpn/xray_config.h"

#include <QHostAddress>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "core/app_config.h"

namespace zelmor {

namespace {

using Json = nlohmann::ordered_json;

std::string utf8(const QString& text) {
  return text.toStdString();
}

Json textList(const QStringList& texts) {
  Json list = Json::array();
  for (const QString& text : texts)
    list.push_back(utf8(text));
  return list;
}

// Xray wants every condition within a rule to hold, so each rule gets a single matcher; names and
// addresses that are alternatives need separate rules.
Json rule(const char* matcher, Json value, const char* outboundTag) {
  Json object = Json::object();
  object["type"] = "field";
  object[matcher] = std::move(value);
  object["outboundTag"] = outboundTag;
  return object;
}

// The host of a "host", "host:port", "[v6]:port" or bare address setting.
QString hostOf(const QString& setting) {
  const QString text = setting.trimmed();
  // Tested before any colon is looked for, since a bare IPv6 address such as ::1 contains several.
  if (!QHostAddress(text).isNull()) return text;
  if (text.startsWith(QLatin1Char('['))) {
    const qsizetype end = text.indexOf(QLatin1Char(']'));
    return end < 0 ? QString() : text.mid(1, end - 1);
  }
  const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
  // Only a lone colon marks a port: "host:443" gives "host", while a text with more colons is
  // returned whole.
  if (colon >= 0 && text.indexOf(QLatin1Char(':')) == colon) return text.left(colon);
  return text;
}

// The network check's hosts go through the tunnel whatever split tunnelling lists, so an excluded
// site, a listed program or the "only" mode cannot carry the check past a dead exit.
void addCheckHostRules(Json& rules) {
  QStringList names;
  QStringList addresses;
  for (const QString& setting : {AppConfig::speedTestHost(), AppConfig::webSiteHost()}) {
    QString host = hostOf(setting);
    QHostAddress address(host);
    if (!address.isNull()) {
      // toString would write the scope id into the range, as in fe80::1%eth0/128.
      address.setScopeId({});
      const bool v4 = address.protocol() == QAbstractSocket::IPv4Protocol;
      const QString range = address.toString() + (v4 ? QStringLiteral("/32") : QStringLiteral("/128"));
      if (!addresses.contains(range)) addresses << range;
      continue;
    }
    // Lower case without a final dot gives two spellings of one host the same entry:
    // "Host.Example." becomes "host.example".
    host = host.toLower();
    while (host.endsWith(QLatin1Char('.')))
      host.chop(1);
    if (host.isEmpty()) continue;
    // With this prefix Xray matches the exact name and not its subdomains.
    const QString name = QStringLiteral("full:") + host;
    if (!names.contains(name)) names << name;
  }
  if (!names.isEmpty()) rules.push_back(rule("domain", textList(names), "exit"));
  if (!addresses.isEmpty()) rules.push_back(rule("ip", textList(addresses), "exit"));
}

// The private and local ranges, in the order the rules list them.
const QStringList& privateRanges() {
  static const QStringList ranges{
      QStringLiteral("10.0.0.0/8"),     QStringLiteral("172.16.0.0/12"), QStringLiteral("192.168.0.0/16"),
      QStringLiteral("169.254.0.0/16"), QStringLiteral("127.0.0.0/8"),   QStringLiteral("fc00::/7"),
      QStringLiteral("fe80::/10"),      QStringLiteral("::1/128"),
  };
  return ranges;
}

Json rulesFor(const std::optional<XrayRouting>& routing) {
  Json rules = Json::array();
  const Json privateList = textList(privateRanges());
  if (!routing) {
    rules.push_back(rule("ip", privateList, "block"));
    rules.push_back(rule("network", "tcp,udp", "exit"));
    return rules;
  }
  addCheckHostRules(rules);
  // Listed traffic and the rest go opposite ways: with onlyListed the lists use the tunnel and the
  // last rule sends the rest direct, otherwise the reverse.
  const char* listed = routing->onlyListed ? "exit" : "direct";
  rules.push_back(rule("ip", privateList, routing->allowLan ? "direct" : "block"));
  if (!routing->processes.isEmpty()) rules.push_back(rule("process", textList(routing->processes), listed));
  if (!routing->domains.isEmpty()) rules.push_back(rule("domain", textList(routing->domains), listed));
  if (!routing->ipRanges.isEmpty()) rules.push_back(rule("ip", textList(routing->ipRanges), listed));
  // Has to stay last, as it matches all TCP and UDP. Without it Xray would send unmatched traffic
  // to the first outbound, the exit, even with onlyListed.
  rules.push_back(rule("network", "tcp,udp", routing->onlyListed ? "direct" : "exit"));
  return rules;
}

Json vlessOutbound(const TunnelHop& hop, const char* tag) {
  const VlessEndpoint& v = *hop.server->vless;
  Json user = Json::object();
  user["id"] = utf8(v.uuid);
  user["encryption"] = "none";
  if (v.flow && !v.flow->isEmpty()) user["flow"] = utf8(*v.flow);
  Json server = Json::object();
  server["address"] = utf8(hop.host);
  server["port"] = v.port;
  server["users"] = Json::array({user});

  Json reality = Json::object();
  reality["serverName"] = utf8(v.sni);
  reality["publicKey"] = utf8(v.publicKey);
  reality["fingerprint"] = utf8(v.fingerprint.value_or(QStringLiteral("chrome")));
  if (v.shortId) reality["shortId"] = utf8(*v.shortId);
  Json stream = Json::object();
  stream["network"] = "raw";
  stream["security"] = "reality";
  stream["realitySettings"] = reality;
  // The server may change any stream key in place, add new ones, and add or override REALITY
  // fields; operator[] keeps an existing key's place.
  if (v.stream && v.stream->is_object()) {
    for (const auto& [key, value] : v.stream->items()) {
      if (key == "realitySettings" && value.is_object()) {
        // Starting from the fields built above means that a server sending only shortId keeps its
        // publicKey and serverName.
        Json merged = reality;
        for (const auto& [field, fieldValue] : value.items())
          merged[field] = fieldValue;
        stream[key] = std::move(merged);
      } else {
        stream[key] = value;
      }
    }
  }

  Json outbound = Json::object();
  outbound["tag"] = tag;
  outbound["protocol"] = "vless";
  outbound["settings"] = Json{{"vnext", Json::array({server})}};
  outbound["streamSettings"] = std::move(stream);
  if (v.mux) outbound["mux"] = *v.mux;
  return outbound;
}

Json hysteriaOutbound(const TunnelHop& hop, const char* tag) {
  const HysteriaEndpoint& h = *hop.server->hysteria2;
  Json settings = Json::object();
  settings["version"] = 2;
  settings["address"] = utf8(hop.host);
  settings["port"] = h.port;

  Json hysteria = Json::object();
  hysteria["version"] = 2;
  hysteria["auth"] = utf8(h.password);
  Json tls = Json::object();
  tls["serverName"] = utf8(h.sni.value_or(hop.host));
  tls["alpn"] = Json::array({"h3"});
  if (h.pinSHA256) tls["pinnedPeerCertSha256"] = utf8(*h.pinSHA256);
  Json stream = Json::object();
  stream["network"] = "hysteria";
  stream["hysteriaSettings"] = std::move(hysteria);
  stream["security"] = "tls";
  stream["tlsSettings"] = std::move(tls);
  // Salamander disguises the UDP packets that carry QUIC and needs the same password at both ends,
  // so it is written only when the endpoint has one.
  if (h.obfs) {
    Json salamander = Json::object();
    salamander["type"] = "salamander";
    salamander["settings"] = Json{{"password", utf8(*h.obfs)}};
    stream["finalmask"] = Json{{"udp", Json::array({salamander})}};
  }

  Json outbound = Json::object();
  outbound["tag"] = tag;
  outbound["protocol"] = "hysteria";
  outbound["settings"] = std::move(settings);
  outbound["streamSettings"] = std::move(stream);
  return outbound;
}

// The gate that lets the two builders dereference the server and its endpoint untested. It throws
// std::invalid_argument for an AmneziaWG hop, a null server or a missing endpoint, and build
// passes the exception on to its caller.
Json outboundOf(const TunnelHop& hop, const char* tag) {
  const char* missing = "the hop's server has no endpoint of its transport";
  switch (hop.transport) {
    case Transport::awg:
      break;
    case Transport::vless:
      if (!hop.server || !hop.server->vless) throw std::invalid_argument(missing);
      return vlessOutbound(hop, tag);
    case Transport::hysteria2:
      if (!hop.server || !hop.server->hysteria2) throw std::invalid_argument(missing);
      return hysteriaOutbound(hop, tag);
  }
  throw std::invalid_argument("Xray has no AmneziaWG outbound");
}

}  // namespace

QString XrayConfig::build(const TunnelHop& exit, const std::optional<TunnelHop>& entry) {
  const std::optional<XrayRouting> routing =
      routingHook ? std::optional<XrayRouting>(routingHook()) : std::nullopt;

  // The exit goes first in both branches, ahead of the entry, because Xray falls back to the first
  // outbound when no rule matches.
  Json outbounds = Json::array();
  Json exitOutbound = outboundOf(exit, "exit");
  if (entry) {
    Json stream = exitOutbound.contains("streamSettings") ? exitOutbound["streamSettings"] : Json::object();
    // The dialer goes last, whatever the server's stream settings held under that key.
    stream.erase("sockopt");
    // Xray then opens the exit's connection through the outbound tagged "entry", so traffic passes
    // the entry server before the exit.
    stream["sockopt"] = Json{{"dialerProxy", "entry"}};
    exitOutbound["streamSettings"] = std::move(stream);
    outbounds.push_back(std::move(exitOutbound));
    outbounds.push_back(outboundOf(*entry, "entry"));
  } else {
    outbounds.push_back(std::move(exitOutbound));
  }
  Json direct = Json::object();
  direct["tag"] = "direct";
  direct["protocol"] = "freedom";
  // Makes the direct outbound resolve names itself, to IPv4 addresses. Without routing no rule
  // leads to "direct", so the setting is left out.
  if (routing) direct["settings"] = Json{{"domainStrategy", "UseIPv4"}};
  outbounds.push_back(std::move(direct));
  outbounds.push_back(Json{{"tag", "block"}, {"protocol", "blackhole"}});

  Json tun = Json::object();
  tun["tag"] = "tun";
  tun["protocol"] = "tun";
  tun["settings"] = Json{{"name", "tun0"}, {"mtu", 1500}};
  // Packets from the tun device carry only addresses. Sniffing recovers the host name from HTTP,
  // TLS and QUIC, without which the domain rules could not match them.
  tun["sniffing"] = Json{{"enabled", true}, {"destOverride", Json::array({"http", "tls", "quic"})}};

  Json document = Json::object();
  document["log"] = Json{{"loglevel", "warning"}, {"access", "none"}};
  document["dns"] = Json{{"servers", textList(AppConfig::dnsServers())}};
  document["inbounds"] = Json::array({tun});
  document["outbounds"] = std::move(outbounds);
  document["policy"] =
      Json{{"levels", Json{{"0", Json{{"handshake", 4}, {"uplinkOnly", 1}, {"downlinkOnly", 1}}}}}};
  // With AsIs the router makes no DNS lookup of its own to try a name against the ip rules.
  document["routing"] = Json{{"domainStrategy", "AsIs"}, {"rules", rulesFor(routing)}};
  return QString::fromStdString(document.dump());
}

}  // namespace zelmor
