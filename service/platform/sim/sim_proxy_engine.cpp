/*
 * Plays the part of the proxy engine against the simulated network, with faults chosen by a world
 * file. A start reads that file, acts out the output, exit or hang it asks for, then parses the
 * document and builds the tun adapter with its addresses, routes and DNS servers. The adapter's
 * LUID is the state that links the steps: it is kept as soon as the adapter exists, and a failed
 * start, a close or the destructor uses it to remove the adapter. The server the document dials is
 * worked out separately and recorded on the adapter, and it decides whether traffic is counted.
 */
#include "service/platform/sim/sim_proxy_engine.h"

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include <unistd.h>

#include <fmt/format.h>

#include "service/common/clock.h"
#include "service/common/json_member.h"
#include "service/common/text_format.h"
#include "service/common/write_all.h"
#include "service/platform/sim/engine_load_check.h"

namespace brenvik {

std::unique_ptr<ProxyEngine> makeProxyEngine() {
  return std::make_unique<sim::SimProxyEngine>();
}

}  // namespace brenvik

namespace brenvik::sim {

using nlohmann::json;

namespace {

std::string text(const json* value) {
  // Missing and wrongly typed members both become the empty string, so callers need only one check
  // for "not given".
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

[[noreturn]] void blockForever() {
  // The event is local, so nothing else can signal it. The abort keeps the noreturn promise should
  // the wait ever return.
  ClockEvent never;
  never.wait();
  std::abort();
}

}  // namespace

SimEngineWorld SimEngineWorld::read(const std::string& dir) {
  SimEngineWorld world;
  std::ifstream file(dir + "/xray-engine.json");
  // No file, or one that is not a JSON object, leaves the defaults: an engine that starts normally
  // and whose servers all answer.
  if (!file) return world;
  const json value = json::parse(file, nullptr, false);
  if (!value.is_object()) return world;
  if (const json* fail = jsonMember(value, "fail"); fail != nullptr && fail->is_string())
    world.fail = fail->get<std::string>();
  world.hang = value.value("hang", false);
  if (const json* code = jsonMember(value, "exitCode"); code != nullptr && code->is_number_integer())
    world.exitCode = code->get<int>();
  world.stderrBytes = value.value("stderrBytes", std::size_t{0});
  world.ignoreInput = value.value("ignoreInput", false);
  if (const json* err = jsonMember(value, "stderr"); err != nullptr && err->is_string())
    world.stderrText = err->get<std::string>();
  if (const json* out = jsonMember(value, "stdout"); out != nullptr && out->is_string())
    world.stdoutText = out->get<std::string>();
  if (const json* traffic = jsonMember(value, "traffic"); traffic != nullptr && traffic->is_object()) {
    // The type of the default is the type value() returns, so a plain 0 here would read the 64-bit
    // counter as an int.
    world.received = traffic->value("received", std::uint64_t{0});
    world.sent = traffic->value("sent", std::uint64_t{0});
  }
  if (const json* endpoints = jsonMember(value, "endpoints");
      endpoints != nullptr && endpoints->is_object()) {
    for (const auto& [address, entry] : endpoints->items()) {
      if (entry.is_object()) world.endpointAnswers[address] = entry.value("answers", true);
    }
  }
  return world;
}

bool SimEngineWorld::answers(const std::string& address) const {
  // An exact entry wins over "*". With "*" false and "a:443" true, "a:443" answers and "b:443"
  // does not.
  if (const auto listed = endpointAnswers.find(address); listed != endpointAnswers.end())
    return listed->second;
  if (const auto others = endpointAnswers.find("*"); others != endpointAnswers.end()) return others->second;
  return true;
}

std::optional<std::string> dialledServer(const json& document) {
  const json* outbounds = jsonMember(document, "outbounds");
  if (outbounds == nullptr || !outbounds->is_array() || outbounds->empty()) return std::nullopt;
  // When several outbounds share a tag, the first one is found. The result points into the
  // document and is used only within this call.
  const auto tagged = [&](const std::string& tag) -> const json* {
    for (const json& outbound : *outbounds)
      if (text(jsonMember(outbound, "tag")) == tag) return &outbound;
    return nullptr;
  };
  const json* outbound = tagged("exit");
  if (outbound == nullptr) outbound = &outbounds->front();
  // Each hop through a dialer proxy leads one outbound further; a loop ends after as many hops as
  // there are outbounds.
  for (std::size_t hops = 0; hops < outbounds->size(); ++hops) {
    // If "exit" names "entry" and "entry" names "exit", two outbounds allow two hops, and the walk
    // stops back at "exit". An unknown tag stops it at the outbound that named it.
    const json* stream = jsonMember(*outbound, "streamSettings");
    const json* sockopt = stream != nullptr ? jsonMember(*stream, "sockopt") : nullptr;
    const std::string proxy = text(sockopt != nullptr ? jsonMember(*sockopt, "dialerProxy") : nullptr);
    const json* next = proxy.empty() ? nullptr : tagged(proxy);
    if (next == nullptr) break;
    outbound = next;
  }
  const json* settings = jsonMember(*outbound, "settings");
  if (settings == nullptr || !settings->is_object()) return std::nullopt;
  const json* server = settings;
  // The server stands either in the first entry of a "vnext" array or directly in the settings. A
  // "vnext" that is present but empty or not an array gives no server, with no fall back to the
  // settings.
  if (const json* vnext = jsonMember(*settings, "vnext"); vnext != nullptr) {
    if (!vnext->is_array() || vnext->empty()) return std::nullopt;
    server = &vnext->front();
  }
  const std::string address = text(jsonMember(*server, "address"));
  const json* port = jsonMember(*server, "port");
  if (address.empty() || port == nullptr || !port->is_number_unsigned()) return std::nullopt;
  // A colon in the address marks IPv6, whose brackets keep the port apart: "::1" with port 443
  // gives "[::1]:443". The result must match the keys of the world's endpoints letter for letter.
  const bool v6 = address.find(':') != std::string::npos;
  return fmt::format("{}{}{}:{}", v6 ? "[" : "", address, v6 ? "]" : "", port->get<std::uint64_t>());
}

SimProxyEngine::SimProxyEngine(std::string dir) : _network(std::move(dir)) {}

SimProxyEngine::~SimProxyEngine() {
  if (_adapter) (void)_network.removeInterface(*_adapter);
}

Status SimProxyEngine::start(std::string_view documentText, LogWriter writeLog) {
  // Stored before anything can fail, because logError writes through it.
  _writeLog = std::move(writeLog);
  _world = SimEngineWorld::read(_network.dir());
  if (_world.stderrBytes > 0) writeAll(STDERR_FILENO, std::string(_world.stderrBytes, 'e') + "\n");
  if (!_world.stderrText.empty()) writeAll(STDERR_FILENO, _world.stderrText);
  if (!_world.stdoutText.empty()) writeAll(STDOUT_FILENO, _world.stdoutText);
  // _Exit runs no destructors and flushes no streams, so the output above has to go straight to
  // the descriptors first.
  if (_world.exitCode) std::_Exit(*_world.exitCode);
  if (_world.hang) blockForever();

  const json document = json::parse(documentText, nullptr, false);
  if (document.is_discarded() || !document.is_object()) {
    // No log entry is written here, since the path of the error log would come from the document
    // itself.
    return Error("failed to load config\n> invalid JSON document");
  }
  if (_world.fail) {
    logError(document, *_world.fail);
    return Error(*_world.fail);
  }
  auto up = bringUp(document);
  if (!up) {
    logError(document, up.error().message());
    // bringUp may fail with the adapter already made, and it leaves the removal to this call. With
    // ignoreInput set, close blocks, so such a start does not return.
    close();
  }
  return up;
}

Status SimProxyEngine::bringUp(const json& document) {
  static const std::set<std::string> protocols = {"vless", "hysteria", "freedom", "blackhole"};
  const json* outbounds = jsonMember(document, "outbounds");
  if (outbounds == nullptr || !outbounds->is_array() || outbounds->empty()) {
    return Error("failed to build outbound config\n> no outbound");
  }
  // Every outbound is checked, including those the dialled route does not use, and before the
  // adapter is made.
  for (const json& outbound : *outbounds) {
    const std::string protocol = text(jsonMember(outbound, "protocol"));
    if (!protocols.contains(protocol)) {
      return Error(fmt::format("failed to build outbound config\n> unknown protocol {}", quote(protocol)));
    }
  }
  if (auto loaded = checkEngineLoad(document); !loaded) return loaded;
  const json* tun = nullptr;
  if (const json* inbounds = jsonMember(document, "inbounds"); inbounds != nullptr && inbounds->is_array()) {
    for (const json& inbound : *inbounds) {
      // The loop runs on after a match, so the last tun inbound is the one used.
      if (text(jsonMember(inbound, "protocol")) == "tun") tun = &inbound;
    }
  }
  if (tun == nullptr) return Error("failed to build inbound config\n> no tun inbound");
  const json* settings = jsonMember(*tun, "settings");
  // The pointer may lead into a temporary that lives until the end of this statement, and text()
  // copies the string before then. Without settings the name is empty and the next line returns,
  // which is why settings can be dereferenced below.
  const std::string name = text(jsonMember(settings != nullptr ? *settings : json(), "name"));
  if (name.empty()) return Error("failed to build inbound config\n> tun: no adapter name");

  const json* mtuValue = jsonMember(*settings, "mtu");
  const auto mtu =
      mtuValue != nullptr && mtuValue->is_number_unsigned() ? mtuValue->get<std::uint32_t>() : 1500u;
  auto adapter = _network.createAdapter(name, text(jsonMember(*settings, "desc")), mtu);
  if (!adapter) return Error("failed to start tun inbound\n> " + adapter.error().message());
  // Kept before the remaining steps, so that any error return below leaves close() something to
  // remove.
  _adapter = adapter.value().luid;

  // Index 0 holds IPv4 and index 1 IPv6, here and in the route and DNS arrays. The loop that
  // applies them relies on this order.
  std::vector<IpPrefix> addresses[2];
  if (const json* gateway = jsonMember(*settings, "gateway"); gateway != nullptr && gateway->is_array()) {
    for (const json& entry : *gateway) {
      const auto prefix = IpPrefix::parse(entry.is_string() ? entry.get<std::string>() : std::string());
      if (!prefix) return Error("failed to start tun inbound\n> bad gateway " + entry.dump());
      addresses[prefix->address().is4() ? 0 : 1].push_back(*prefix);
    }
  }
  std::vector<RouteRow> routes[2];
  if (const json* table = jsonMember(*settings, "autoSystemRoutingTable");
      table != nullptr && table->is_array()) {
    for (const json& entry : *table) {
      const auto prefix = IpPrefix::parse(entry.is_string() ? entry.get<std::string>() : std::string());
      if (!prefix) return Error("failed to start tun inbound\n> bad route " + entry.dump());
      const bool v4 = prefix->address().is4();
      // The unspecified address as next hop marks the route as on-link, with no gateway. Both
      // literals are valid, so the result is dereferenced unchecked.
      const IpAddress onLink = *IpAddress::parse(v4 ? "0.0.0.0" : "::");
      routes[v4 ? 0 : 1].push_back({*_adapter, *prefix, onLink, 0});
    }
  }
  std::vector<IpAddress> dns[2];
  if (const json* servers = jsonMember(*settings, "dns"); servers != nullptr && servers->is_array()) {
    for (const json& entry : *servers) {
      const auto address = IpAddress::parse(entry.is_string() ? entry.get<std::string>() : std::string());
      if (!address) return Error("failed to start tun inbound\n> bad dns server " + entry.dump());
      dns[address->is4() ? 0 : 1].push_back(*address);
    }
  }
  // All entries have been parsed by now, so a bad one fails the start before any setting is
  // applied. Addresses and routes are passed for both families even when empty, DNS servers only
  // when there are some.
  for (int i = 0; i < 2; ++i) {
    const Family family = i == 0 ? Family::v4 : Family::v6;
    if (auto set = _network.setAddresses(*_adapter, family, addresses[i]); !set)
      return Error("failed to start tun inbound\n> " + set.error().message());
    if (auto set = _network.setRoutes(*_adapter, family, routes[i]); !set)
      return Error("failed to start tun inbound\n> " + set.error().message());
    if (!dns[i].empty()) {
      if (auto set = _network.setDnsServers(*_adapter, family, dns[i], {}); !set)
        return Error("failed to start tun inbound\n> " + set.error().message());
    }
  }
  // Stays true when the document names no server, so the world's traffic is still counted then.
  bool answers = true;
  if (const auto server = dialledServer(document)) {
    answers = _world.answers(*server);
    (void)_network.setServer(*_adapter, SimServer{*server, answers});
  }
  if (answers && (_world.received > 0 || _world.sent > 0))
    (void)_network.addTraffic(*_adapter, _world.received, _world.sent);
  return {};
}

void SimProxyEngine::close() {
  // Blocks before the removal, so the adapter stays in place while the process hangs on.
  if (_world.ignoreInput) blockForever();
  if (_adapter) (void)_network.removeInterface(*_adapter);
  // Makes a second close, or the destructor after a close, do nothing.
  _adapter.reset();
}

void SimProxyEngine::logError(const json& document, const std::string& errorText) {
  const json* log = jsonMember(document, "log");
  const std::string path = text(log != nullptr ? jsonMember(*log, "error") : nullptr);
  // An empty path, "none" or a missing writer means no log entry; start still returns the error to
  // its caller.
  if (path.empty() || path == "none" || !_writeLog) return;
  _writeLog(path, fmt::format("{} [Error] {}\n", logTimestamp(serviceClock().wallNow()), errorText));
}

}  // namespace brenvik::sim
