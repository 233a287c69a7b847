/*
 * Stands in for a tunnel engine without any cryptography or network traffic. ipcSet checks and
 * stores a configuration given as key=value lines, up() decides from the world file which peers
 * answer, and ipcGet reports the stored settings with the handshakes and byte counts that result.
 * Configuration comes before up(), since only peers already stored can answer. A reader thread
 * drains the packet device from construction until close(). The mutex guards the keys, the peers
 * and the closed flag, which that thread and the callers share.
 */
#include "service/platform/sim/sim_awg_engine.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "service/common/ip_address.h"
#include "service/common/ip_prefix.h"
#include "service/common/signal_stack.h"
#include "service/common/text_format.h"
#include "service/net/adapters.h"
#include "service/platform/sim/sim_network.h"

namespace brenvik {

AwgEngine& systemAwgEngine() {
  static sim::SimAwgEngine engine;
  return engine;
}

}  // namespace brenvik

namespace brenvik::sim {

namespace {

// The form that a key's value must have, as tested by validValue. It covers syntax only, not
// whether a number lies in a sensible range.
enum class Kind { key, number, numberOrRange, flag, prefix, endpoint, text };

// The keys accepted before the first public_key line. A key missing here makes ipcSet refuse the
// whole configuration.
const std::map<std::string, Kind, std::less<>>& deviceKeys() {
  static const std::map<std::string, Kind, std::less<>> keys = {
      {"private_key", Kind::key},
      {"listen_port", Kind::number},
      {"fwmark", Kind::number},
      {"replace_peers", Kind::flag},
      {"jc", Kind::number},
      {"jmin", Kind::number},
      {"jmax", Kind::number},
      {"s1", Kind::number},
      {"s2", Kind::number},
      {"s3", Kind::number},
      {"s4", Kind::number},
      {"h1", Kind::numberOrRange},
      {"h2", Kind::numberOrRange},
      {"h3", Kind::numberOrRange},
      {"h4", Kind::numberOrRange},
      {"i1", Kind::text},
      {"i2", Kind::text},
      {"i3", Kind::text},
      {"i4", Kind::text},
      {"i5", Kind::text},
      {"rekey_timeout", Kind::number},
      {"rekey_after_time", Kind::number},
      {"reject_after_time", Kind::number},
      {"keepalive_timeout", Kind::number},
      {"max_handshake_attempts", Kind::number},
      {"disable_cookies", Kind::flag},
      {"random_trailers", Kind::flag},
      {"header_protection_key", Kind::text},
      {"content_padding_addition", Kind::number},
  };
  return keys;
}

// The keys accepted from the first public_key line on. public_key is listed here and not among the
// device keys because it opens a peer section.
const std::map<std::string, Kind, std::less<>>& peerKeys() {
  static const std::map<std::string, Kind, std::less<>> keys = {
      {"public_key", Kind::key},           {"remove", Kind::flag},
      {"update_only", Kind::flag},         {"endpoint", Kind::endpoint},
      {"preshared_key", Kind::key},        {"persistent_keepalive_interval", Kind::numberOrRange},
      {"replace_allowed_ips", Kind::flag}, {"allowed_ip", Kind::prefix},
      {"protocol_version", Kind::number},
  };
  return keys;
}

// The whole text must be digits that fit 64 bits: "12a" stops before its end, while an empty text,
// a sign or an overflow is reported through ec.
bool isNumber(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

bool validValue(Kind kind, std::string_view value) {
  switch (kind) {
    case Kind::key:
      // 32 bytes written as hex, in either case.
      return value.size() == 64 && std::all_of(value.begin(), value.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c));
             });
    case Kind::number:
      return isNumber(value);
    case Kind::numberOrRange: {
      const auto dash = value.find('-');
      if (dash == std::string_view::npos) return isNumber(value);
      // Both halves must be numbers, so "5-10" passes and "5-" fails on its empty second half.
      return isNumber(value.substr(0, dash)) && isNumber(value.substr(dash + 1));
    }
    case Kind::flag:
      return value == "true" || value == "false";
    case Kind::prefix:
      return IpPrefix::parse(value).has_value();
    case Kind::endpoint: {
      // The last colon is the one before the port, as an IPv6 host has colons of its own:
      // "[::1]:443" splits into "[::1]" and "443", and the brackets come off before the address is
      // parsed.
      const auto colon = value.rfind(':');
      if (colon == std::string_view::npos || !isNumber(value.substr(colon + 1))) return false;
      std::string_view host = value.substr(0, colon);
      if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
      return IpAddress::parse(host).has_value();
    }
    case Kind::text:
      return true;
  }
  return false;
}

// Whether the server behind an endpoint knows the keys this device and peer were given.
bool keysMatch(const SimAwgWorld::Endpoint& endpoint, const std::map<std::string, std::string>& deviceKeys,
               const std::string& publicKey, const std::map<std::string, std::string>& peerKeys) {
  const auto given = [](const std::map<std::string, std::string>& keys, const char* name) {
    const auto found = keys.find(name);
    // Hex digits may come in either case, so this side is lowered as SimAwgWorld::read lowers the
    // expected one.
    return found == keys.end() ? std::string() : asciiLower(found->second);
  };
  // Only the keys that the endpoint lists are compared, and the first mismatch decides; an
  // endpoint without keys accepts any peer.
  for (const auto& [name, expected] : endpoint.keys) {
    const std::string actual = name == "publicKey"          ? asciiLower(publicKey)
                               : name == "presharedKey"     ? given(peerKeys, "preshared_key")
                               : name == "devicePrivateKey" ? given(deviceKeys, "private_key")
                                                            : std::string();
    if (actual != expected) return false;
  }
  return true;
}

}  // namespace

// A missing file, or one that is not a JSON object, gives the default world: up() succeeds and
// each endpoint gets the default answer.
SimAwgWorld SimAwgWorld::read(const std::string& dir) {
  SimAwgWorld world;
  std::ifstream file(dir + "/awg-world.json");
  if (!file) return world;
  const auto value = nlohmann::json::parse(file, nullptr, false);
  if (!value.is_object()) return world;
  if (const auto up = value.find("upError"); up != value.end() && up->is_string())
    world.upError = up->get<std::string>();
  if (const auto list = value.find("endpoints"); list != value.end() && list->is_object()) {
    for (const auto& [address, entry] : list->items()) {
      if (!entry.is_object()) continue;
      Endpoint endpoint;
      endpoint.answers = entry.value("answers", true);
      endpoint.handshakeAfterMs = entry.value("handshakeAfterMs", std::int64_t{0});
      endpoint.received = entry.value("received", std::uint64_t{0});
      endpoint.sent = entry.value("sent", std::uint64_t{0});
      if (const auto keys = entry.find("keys"); keys != entry.end() && keys->is_object()) {
        for (const auto& [name, key] : keys->items())
          if (key.is_string()) endpoint.keys[name] = asciiLower(key.get<std::string>());
      }
      world.endpoints[address] = endpoint;
    }
  }
  return world;
}

// Tries the exact text first, then the "*" entry, then the defaults. The text is compared as it
// was configured, port included, so the file has to spell it the same way.
SimAwgWorld::Endpoint SimAwgWorld::endpoint(const std::string& address) const {
  if (const auto listed = endpoints.find(address); listed != endpoints.end()) return listed->second;
  if (const auto others = endpoints.find("*"); others != endpoints.end()) return others->second;
  return Endpoint{};
}

SimAwgDevice::SimAwgDevice(std::string dir, std::unique_ptr<PacketDevice> device, AwgLogger logger)
    : _dir(std::move(dir)), _device(std::move(device)), _logger(std::move(logger)) {
  // As a real engine does, the device starts reading its packets at once; the packet device decides
  // when the first read returns.
  _reader = std::thread([this] {
    const SignalStack signalStack;
    readPackets();
  });
}

SimAwgDevice::~SimAwgDevice() {
  // close() joins the reader; destroying a std::thread that is still joinable would end the
  // program.
  close();
}

void SimAwgDevice::logVerbose(const std::string& line) const {
  if (_logger.verbose) _logger.verbose(line);
}

// Everything is parsed into locals first and stored only at the end, so an error on any line
// leaves the device's configuration as it was.
Status SimAwgDevice::ipcSet(std::string_view uapi) {
  std::map<std::string, std::string> device;
  std::vector<Peer> peers;
  std::size_t lineNumber = 0;
  while (!uapi.empty()) {
    const auto end = uapi.find('\n');
    const std::string_view line = uapi.substr(0, end);
    // A last line without a newline is still taken: substr with npos as length gives all the rest,
    // and the view then becomes empty.
    uapi = end == std::string_view::npos ? std::string_view() : uapi.substr(end + 1);
    ++lineNumber;
    if (line.empty()) continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return Error(fmt::format("line {}: no key=value", lineNumber));
    const std::string key(line.substr(0, equals));
    const std::string_view value = line.substr(equals + 1);
    // Must come before the choice of table, so that public_key itself is looked up among the peer
    // keys. From then on a device key such as listen_port is refused as unknown.
    if (key == "public_key") peers.emplace_back();
    const auto& known = peers.empty() ? deviceKeys() : peerKeys();
    const auto found = known.find(key);
    if (found == known.end()) {
      return Error(
          fmt::format("line {}: unknown {} key {}", lineNumber, peers.empty() ? "device" : "peer", key));
    }
    // The value may be a key: only the name of the key is told.
    if (!validValue(found->second, value))
      return Error(fmt::format("line {}: bad value for {}", lineNumber, key));
    if (peers.empty()) {
      device[key] = value;
    } else if (key == "public_key") {
      peers.back().publicKey = value;
    } else if (key == "allowed_ip") {
      // The one key that may repeat within a section and add up; for the others the last value
      // wins.
      peers.back().allowedIps.emplace_back(value);
    } else {
      peers.back().keys[key] = value;
    }
  }
  std::lock_guard lock(_mutex);
  // Checked under the same lock as the storing, so a close() on another thread cannot come between
  // the two.
  if (_closed) return Error("device closed", kErrorDeviceClosed);
  for (auto& [key, value] : device)
    _deviceKeys[key] = value;
  for (Peer& peer : peers)
    _peers.push_back(std::move(peer));
  logVerbose(fmt::format("configured: {} device keys, {} peer sections", device.size(), peers.size()));
  return {};
}

Result<std::string> SimAwgDevice::ipcGet() {
  std::lock_guard lock(_mutex);
  if (_closed) return Error("device closed", kErrorDeviceClosed);
  std::string text;
  for (const auto& [key, value] : _deviceKeys) {
    // The private key is left out of the report.
    if (key != "private_key") text += fmt::format("{}={}\n", key, value);
  }
  for (const Peer& peer : _peers) {
    text += fmt::format("public_key={}\n", peer.publicKey);
    for (const auto& [key, value] : peer.keys)
      text += fmt::format("{}={}\n", key, value);
    for (const std::string& allowed : peer.allowedIps)
      text += fmt::format("allowed_ip={}\n", allowed);
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    // up() may set a handshake in the future. Until the clock reaches it, both fields stay 0,
    // which is how a peer without a handshake is shown.
    if (peer.handshake && *peer.handshake <= serviceClock().wallNow()) {
      const auto since = peer.handshake->time_since_epoch();
      seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
      // Only the part below one second: 1500 ms after the epoch gives 1 in the seconds field and
      // 500000000 here.
      nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() % 1'000'000'000;
    }
    text += fmt::format("last_handshake_time_sec={}\nlast_handshake_time_nsec={}\n", seconds, nanoseconds);
    text += fmt::format("tx_bytes={}\nrx_bytes={}\n", peer.txBytes, peer.rxBytes);
  }
  text += "errno=0\n";
  return text;
}

Status SimAwgDevice::up() {
  SimNetwork network(_dir);
  const SimAwgWorld world = SimAwgWorld::read(network.dir());
  // Returns before anything has changed, so the device does not count as up and no peer gets a
  // handshake.
  if (world.upError) return Error(*world.upError);
  std::lock_guard lock(_mutex);
  if (_closed) return Error("device closed", kErrorDeviceClosed);
  _up = true;
  std::uint64_t received = 0;
  std::uint64_t sent = 0;
  std::optional<SimServer> dialled;
  for (Peer& peer : _peers) {
    const auto endpoint = peer.keys.find("endpoint");
    if (endpoint == peer.keys.end()) continue;
    const SimAwgWorld::Endpoint answer = world.endpoint(endpoint->second);
    const bool answers = answer.answers && keysMatch(answer, _deviceKeys, peer.publicKey, peer.keys);
    // The first peer with an endpoint is the one recorded as the adapter's server, even if it does
    // not answer; later peers do not replace it.
    if (!dialled) dialled = SimServer{endpoint->second, answers};
    if (!answers) continue;
    // Lies ahead of now when the world asks for a delay; ipcGet holds it back until then.
    peer.handshake = serviceClock().wallNow() + std::chrono::milliseconds(answer.handshakeAfterMs);
    peer.rxBytes += answer.received;
    peer.txBytes += answer.sent;
    received += answer.received;
    sent += answer.sent;
  }
  // The peers' results stand without an adapter too; only the network's record of the server and
  // the traffic is skipped. Failures to record them do not fail up().
  if (const auto adapter = adapterLUID(network)) {
    if (dialled) (void)network.setServer(*adapter, *dialled);
    if (received + sent > 0) (void)network.addTraffic(*adapter, received, sent);
  }
  logVerbose(fmt::format("device up, {} peer sections", _peers.size()));
  return {};
}

// Runs on the reader thread and ends when read() fails, which is what closing the packet device
// brings about.
void SimAwgDevice::readPackets() {
  std::vector<std::string> packets;
  while (true) {
    auto count = _device->read(packets);
    if (!count) return;
    // Taken only after read() has returned: that call can block for as long as no packet comes,
    // and ipcGet or close() would have to wait for it.
    std::lock_guard lock(_mutex);
    for (std::size_t i = 0; i < count.value() && i < packets.size(); ++i) {
      // All outgoing bytes are charged to the first peer, without a look at the allowed addresses;
      // with no peer configured they are not counted.
      if (!_peers.empty()) _peers.front().txBytes += packets[i].size();
    }
  }
}

void SimAwgDevice::close() {
  {
    std::lock_guard lock(_mutex);
    if (_closed) return;
    // Set before the packet device is closed, and the lock is released first as well: the reader
    // may need it to finish its last round, so joining while holding it would deadlock.
    _closed = true;
    _up = false;
  }
  (void)_device->close();
  // The packet device is closed by now, which frees a reader blocked in read(); joining any
  // earlier could wait forever.
  if (_reader.joinable()) _reader.join();
  logVerbose("device closed");
}

// The new device owns the packet device and is already reading from it when this returns.
std::unique_ptr<AwgDevice> SimAwgEngine::makeDevice(std::unique_ptr<PacketDevice> device, AwgLogger logger) {
  return std::make_unique<SimAwgDevice>(_dir, std::move(device), std::move(logger));
}

}  // namespace brenvik::sim
