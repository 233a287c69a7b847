/*
 * Starts, watches and stops the tunnel. `startAwg` resolves the endpoint, pins the route to the
 * server, creates and configures the adapter, wraps it in a gate, gives the engine its config and
 * opens the gate last. `AwgTunnel` holds the pinned routes from `pin` on and the engine device
 * from `setDevice` on, so its `stop` serves both a half-finished start and a running tunnel. The
 * parsing helpers at the top are shared by the config rewrite, the log summary and the health
 * text.
 */
#include "service/awg.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>

#include "service/common/clock.h"
#include "service/common/duration.h"
#include "service/common/log.h"
#include "service/common/settings.h"
#include "service/common/text_format.h"
#include "service/net/adapters.h"
#include "service/net/internet_path.h"
#include "service/net/pinned_record.h"
#include "service/net/pinned_set.h"
#include "service/net/resolver.h"
#include "service/pipe/pipe_json.h"
#include "service/tunnel/awg_gate.h"

namespace brenvik {

namespace {

// The views point into `text`, which must outlive them. Empty text gives one empty line and a
// trailing newline gives an empty last one, so joining the lines with "\n" restores the text
// exactly.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (true) {
    const auto end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return lines;
    text.remove_prefix(end + 1);
  }
}

struct HostPort {
  std::string host;
  std::string port;
};

// host:port with an IPv6 literal in square brackets, as dialers read it.
Result<HostPort> splitHostPort(std::string_view text) {
  const auto fail = [&](std::string_view why) {
    return Error(fmt::format("address {}: {}", escapeControls(text), why));
  };
  // The last colon starts the port. In "[::1]:51820" the bracket closes at 4 and the colon is at
  // 5, so the host is "::1". Without brackets "::1:51820" leaves "::1" as the host, whose colons
  // are refused below.
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return fail("missing port in address");
  std::string_view host;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    if (close == std::string_view::npos) return fail("missing ']' in address");
    if (close + 1 == text.size()) return fail("missing port in address");
    // The bracket must be followed directly by the last colon. "[::1]:80:90" fails for its extra
    // colon, "[::1]x:80" for what stands between bracket and port.
    if (close + 1 != colon)
      return fail(text[close + 1] == ':' ? "too many colons in address" : "missing port in address");
    host = text.substr(1, close - 1);
    if (host.find('[') != std::string_view::npos) return fail("unexpected '[' in address");
  } else {
    host = text.substr(0, colon);
    if (host.find(':') != std::string_view::npos) return fail("too many colons in address");
    if (host.find('[') != std::string_view::npos) return fail("unexpected '[' in address");
    if (host.find(']') != std::string_view::npos) return fail("unexpected ']' in address");
  }
  const std::string_view port = text.substr(colon + 1);
  if (port.find(']') != std::string_view::npos) return fail("unexpected ']' in address");
  return HostPort{std::string(host), std::string(port)};
}

// The default route of the server's own family outside the tunnel. IPv4 is the internet path every
// other part of the service uses; an IPv6 server needs the IPv6 default.
Result<InternetPath> defaultPath(NetStack& stack, Family family) {
  if (family == Family::v4) return defaultPhysical(stack);
  auto best = bestDefaultRoute(stack, Family::v6);
  // Two separate outcomes: the lookup itself failed, or it worked and found no IPv6 default route.
  if (!best) return best.error();
  if (!best.value()) return Error("route to the server: no IPv6 internet connection");
  return *best.value();
}

// Keys that set machine-local things of the engine, which no client's text may choose.
std::optional<std::string> refusedKey(std::string_view uapi) {
  for (const std::string_view line : splitLines(uapi)) {
    // A line without '=' counts as a key as a whole, because `substr` then runs to the end.
    const std::string_view key = line.substr(0, line.find('='));
    if (key == "listen_port" || key == "fwmark") return std::string(key);
  }
  return std::nullopt;
}

// The whole text must be a number in range: "12x", an empty value or an overflow gives 0, which
// `health` shows as no handshake yet.
std::int64_t parseSigned(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

std::uint64_t parseUnsigned(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

}  // namespace

AwgPlatform systemAwgPlatform() {
  return AwgPlatform{systemNetStack(), systemAdapterDriver(), systemAwgEngine(),
                     [](const std::string& host) { return resolveHost(host); }};
}

// Works line by line and keeps the order. With several endpoint lines each is rewritten, but only
// the last address is returned, and so only that one gets a pinned route. The first line that
// cannot be split or resolved ends the whole rewrite.
Result<ResolvedEndpoint> resolveEndpoint(std::string_view uapi, const HostResolve& resolve) {
  std::vector<std::string> lines;
  std::optional<IpAddress> server;
  constexpr std::string_view prefix = "endpoint=";
  for (const std::string_view line : splitLines(uapi)) {
    if (!line.starts_with(prefix)) {
      lines.emplace_back(line);
      continue;
    }
    const auto hostPort = splitHostPort(line.substr(prefix.size()));
    if (!hostPort) return wrap("endpoint", hostPort.error());
    const std::string& host = hostPort.value().host;
    // `resolve` hands back an unresolved name unchanged, so failing to parse as an address is how
    // a failed lookup shows.
    const auto address = IpAddress::parse(resolve(host));
    if (!address) return Error(fmt::format("endpoint {} doesn't resolve", escapeControls(host)));
    const IpAddress plain = address->unmapped();
    const std::string& port = hostPort.value().port;
    lines.push_back(plain.is4() ? fmt::format("endpoint={}:{}", plain, port)
                                : fmt::format("endpoint=[{}]:{}", plain, port));
    server = plain;
  }
  if (!server) return Error("awg: no endpoint");
  return ResolvedEndpoint{joinText(lines, "\n"), *server};
}

std::string awgParams(std::string_view uapi) {
  // A list of what may be shown, not of what is hidden: a key added to the config format stays out
  // of the log until it is named here.
  static const std::vector<std::string_view> shown = {
      "jc", "jmin", "jmax", "s1", "s2", "s3", "s4", "h1",         "h2",
      "h3", "h4",   "i1",   "i2", "i3", "i4", "i5", "allowed_ip", "persistent_keepalive_interval"};
  std::vector<std::string> kept;
  for (const std::string_view line : splitLines(uapi)) {
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, equals);
    if (std::find(shown.begin(), shown.end(), key) == shown.end()) continue;
    std::string_view value = line.substr(equals + 1);
    constexpr std::size_t kMaxValue = 24;
    const bool cut = value.size() > kMaxValue;
    if (cut) value = value.substr(0, kMaxValue);
    kept.push_back(fmt::format("{}={}{}", key, value, cut ? "…" : ""));
  }
  return joinText(kept, " ");
}

// IPv4 is required and IPv6 is optional: failing to set IPv4 addresses or routes ends the call,
// while the same IPv6 steps ignore their result. DNS failures of either family are only logged.
// Nothing is undone here on an error; the caller closes the adapter.
Status configureInterface(NetStack& stack, Luid luid, const std::vector<std::string>& addresses,
                          std::int64_t mtu, const std::vector<std::string>& dns) {
  std::vector<IpPrefix> v4;
  std::vector<IpPrefix> v6;
  for (const std::string& entry : addresses) {
    std::optional<IpPrefix> prefix = IpPrefix::parse(entry);
    if (!prefix) {
      if (const auto address = IpAddress::parse(entry)) prefix = IpPrefix::host(*address);
    }
    if (!prefix || !prefix->valid()) continue;
    (prefix->address().is4() ? v4 : v6).push_back(*prefix);
  }
  if (v4.empty()) return Error("awg: no IPv4 address");
  if (mtu <= 0) mtu = kDefaultAwgMtu;
  // Limited before narrowing: 4294967296 would otherwise wrap to 0, and here becomes 4294967295.
  const auto linkMtu =
      static_cast<std::uint32_t>(std::min<std::int64_t>(mtu, std::numeric_limits<std::uint32_t>::max()));
  logf("awg: interface {} {} mtu {} dns {}", listText(v4), listText(v6), mtu, listText(dns));

  if (auto set = stack.setAddresses(luid, Family::v4, v4); !set) return wrap("address", set.error());
  if (!v6.empty()) (void)stack.setAddresses(luid, Family::v6, v6);

  for (const Family family : {Family::v4, Family::v6}) {
    // Read, changed and written back, so settings not named here keep their values. A family
    // without a row on this interface is skipped.
    auto row = stack.ipInterface(luid, family);
    if (!row) continue;
    IpInterfaceRow settings = row.value();
    settings.nlMtu = linkMtu;
    // The fixed metric counts only with the automatic one switched off. Zero transmits leave out
    // duplicate address detection.
    settings.useAutomaticMetric = false;
    settings.metric = 0;
    settings.routerDiscovery = false;
    settings.dadTransmits = 0;
    (void)stack.setIpInterface(settings);
  }

  const IpAddress any4 = IpAddress::parse("0.0.0.0").value();
  const IpAddress any6 = IpAddress::parse("::").value();
  // A prefix of length 0 matches every destination, which draws IPv4 traffic into the tunnel. The
  // server's pinned host route is longer and still wins.
  if (auto set = stack.setRoutes(luid, Family::v4, {RouteRow{luid, IpPrefix(any4, 0), any4, 0}}); !set) {
    return wrap("routes", set.error());
  }
  (void)stack.setRoutes(luid, Family::v6, {RouteRow{luid, IpPrefix(any6, 0), any6, 0}});

  std::vector<IpAddress> dns4;
  std::vector<IpAddress> dns6;
  for (const std::string& entry : dns) {
    if (const auto address = IpAddress::parse(entry)) (address->is4() ? dns4 : dns6).push_back(*address);
  }
  if (!dns4.empty()) {
    if (auto set = stack.setDnsServers(luid, Family::v4, dns4, {}); !set)
      logf("awg: DNS (IPv4) not set: {}", set.error());
  }
  if (!dns6.empty()) {
    if (auto set = stack.setDnsServers(luid, Family::v6, dns6, {}); !set)
      logf("awg: DNS (IPv6) not set: {}", set.error());
  }
  return {};
}

// Keeps the engine's own packets to the server out of the tunnel; without this route they would
// follow the tunnel's default route back into it. The route goes into the record, the system and
// `_pinned`, and `stop` later clears all three.
Status AwgTunnel::pin(const IpAddress& server) {
  const IpAddress address = server.unmapped();
  const auto path = defaultPath(_stack, familyOf(address));
  if (!path) return path.error();
  const IpPrefix dest = IpPrefix::host(address);
  const InternetPath& via = path.value();
  // Recorded first: a run killed right after the add still leaves the record for the next start.
  const PinnedRecord::Route record{via.luid, dest, via.gateway};
  PinnedRecord::add(record);
  // A route that already exists counts as pinned, so it is kept in `_pinned` and removed by `stop`
  // too. Any other error takes the record back out, since no route was added.
  if (auto added = _stack.addRoute(RouteRow{via.luid, dest, via.gateway, 0});
      !added && !added.error().hasCode(kErrorAlreadyExists)) {
    PinnedRecord::remove(record);
    return wrap("route to the server", added.error());
  }
  notePinned(dest, true);
  logf("awg: pinned {} via {} (luid {})", dest, via.gateway, hexText(via.luid));
  std::lock_guard lock(_mutex);
  _pinned.push_back(PinnedRoute{via.luid, dest, via.gateway});
  return {};
}

void AwgTunnel::setDevice(std::shared_ptr<AwgDevice> device) {
  std::lock_guard lock(_mutex);
  _dev = std::move(device);
}

bool AwgTunnel::alive() {
  {
    std::lock_guard lock(_mutex);
    if (!_dev) return false;
  }
  // Looked up anew on each call, so an adapter that has disappeared makes the tunnel dead even
  // though the device is still held.
  return adapterLUID(_stack).has_value();
}

Traffic AwgTunnel::traffic() {
  return adapterTraffic(_stack);
}

std::string AwgTunnel::health() {
  std::shared_ptr<AwgDevice> device;
  {
    std::lock_guard lock(_mutex);
    // The copy keeps the device object alive through the query even if `stop` lets go of it
    // meanwhile, and lets the slow part run without the lock.
    device = _dev;
  }
  if (!device) return "awg stopped";
  const auto state = device->ipcGet();
  if (!state) return "awg: " + state.error().message();
  std::uint64_t rx = 0;
  std::uint64_t tx = 0;
  std::int64_t handshakeSec = 0;
  for (const std::string_view line : splitLines(state.value())) {
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, equals);
    const std::string_view value = line.substr(equals + 1);
    // Each match overwrites the one before, so with several peers the last peer's numbers are
    // shown.
    if (key == "rx_bytes") rx = parseUnsigned(value);
    if (key == "tx_bytes") tx = parseUnsigned(value);
    if (key == "last_handshake_time_sec") handshakeSec = parseSigned(value);
  }
  std::string handshake = "no handshake yet";
  if (handshakeSec > 0) {
    const WallTime at{std::chrono::seconds(handshakeSec)};
    const auto age =
        roundToSeconds(std::chrono::duration_cast<std::chrono::nanoseconds>(serviceClock().wallNow() - at));
    handshake = fmt::format("handshake {} ago", durationText(age));
  }
  return fmt::format("awg, {}, peer in {} out {}, {}", handshake, formatBytes(rx), formatBytes(tx),
                     adapterHealth(_stack));
}

// Takes the device and the routes out under the lock and works on them outside it, so a second or
// concurrent call finds nothing left to close or remove. The device closes before the routes go,
// while the server is still reached outside the tunnel.
void AwgTunnel::stop() {
  std::shared_ptr<AwgDevice> device;
  std::vector<PinnedRoute> pinned;
  {
    std::lock_guard lock(_mutex);
    device = std::move(_dev);
    _dev.reset();
    pinned.swap(_pinned);
  }
  if (device) device->close();
  for (const PinnedRoute& route : pinned) {
    bool removed = true;
    if (auto first = _stack.deleteRoute(route.luid, route.dest, route.via); !first) {
      // The second try leaves the gateway out. The route counts as left behind only when both
      // tries fail, and then both errors are logged.
      if (auto second = _stack.deleteRoute(route.luid, route.dest, std::nullopt); !second) {
        logf("awg: pinned route {} NOT removed: {} / {}", route.dest, first.error(), second.error());
        removed = false;
      }
    }
    notePinned(route.dest, false);
    // One that stayed is left to the next start of the service.
    if (removed) PinnedRecord::remove({route.luid, route.dest, route.via});
  }
  logLine("awg down");
}

Result<std::shared_ptr<Tunnel>> startAwg(const AwgPlatform& platform, const std::string& uapi,
                                         const std::vector<std::string>& addresses, std::int64_t mtu,
                                         std::vector<std::string> dns) {
  Clock& clock = serviceClock();
  if (dns.empty()) dns = Settings::defaultDnsServers();
  const SteadyTime start = clock.now();

  // Done before anything on the machine changes, so a failure here can return directly with
  // nothing to undo.
  auto resolved = resolveEndpoint(uapi, platform.resolve);
  if (!resolved) return resolved.error();
  const long long resolveMs = wholeMilliseconds(clock.now() - start);
  const std::string& text = resolved.value().uapi;
  const IpAddress server = resolved.value().server;
  const std::string params = awgParams(text);
  if (mtu <= 0) mtu = kDefaultAwgMtu;
  logf("awg: endpoint {} (resolved in {} ms), mtu {}, addresses {}, dns {}, {}", server, resolveMs, mtu,
       listText(addresses), listText(dns), params);

  auto tunnel = std::make_shared<AwgTunnel>(platform.stack);
  // `stop` removes the pinned route, but the tunnel has no device until `setDevice`. Each later
  // failure therefore closes the adapter or device itself before calling this.
  const auto fail = [&](Error error) -> Result<std::shared_ptr<Tunnel>> {
    tunnel->stop();
    return error;
  };

  // Must come before `configureInterface`, which points the default routes at the adapter.
  if (auto pinned = tunnel->pin(server); !pinned) return fail(pinned.error());

  const auto linkMtu =
      static_cast<std::uint32_t>(std::min<std::int64_t>(mtu, std::numeric_limits<std::uint32_t>::max()));
  auto adapter = platform.driver.create(kTunnelAdapterName, "WireGuard", linkMtu);
  if (!adapter) return fail(wrap("adapter", adapter.error()));
  std::unique_ptr<AdapterDevice> adapterDevice = std::move(adapter).value();

  // The adapter still belongs to this function here and is closed by hand; once it moves into the
  // gate, closing the engine device takes over.
  if (auto configured = configureInterface(platform.stack, adapterDevice->luid(), addresses, mtu, dns);
      !configured) {
    (void)adapterDevice->close();
    return fail(configured.error());
  }

  auto gateOwned = std::make_unique<GateTun>(std::move(adapterDevice));
  // Taken before ownership passes to the engine, as the gate is needed again at the end. It may be
  // used only while `device` is held.
  GateTun& gate = *gateOwned;
  AwgLogger logger{[](std::string_view line) { logf("awg: {}", line); },
                   [](std::string_view line) { logf("awg ERROR: {}", line); }};
  std::shared_ptr<AwgDevice> device = platform.engine.makeDevice(std::move(gateOwned), std::move(logger));

  // Checked before `ipcSet`, so the engine never gets to apply any line of a refused text.
  if (const auto refused = refusedKey(text)) {
    device->close();
    return fail(Error(fmt::format("awg config: key {} not allowed", *refused)));
  }
  if (auto set = device->ipcSet(text); !set) {
    device->close();
    return fail(wrap("awg config", set.error()));
  }
  if (auto up = device->up(); !up) {
    device->close();
    return fail(wrap("awg up", up.error()));
  }
  // Opened only after the config is set and the device is up; each failure above returns with the
  // gate unopened.
  gate.open();
  // From here on `alive` can be true and `stop` closes the device, so no failure path may follow
  // that closes it separately.
  tunnel->setDevice(std::move(device));
  logf("awg up in {} ms", wholeMilliseconds(clock.now() - start));
  return std::shared_ptr<Tunnel>(tunnel);
}

Result<std::shared_ptr<Tunnel>> startAwgTunnel(const PipeRequest& request) {
  return startAwg(systemAwgPlatform(), request.uapi, request.addresses, request.mtu, request.dns);
}

}  // namespace brenvik
