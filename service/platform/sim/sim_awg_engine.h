#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "service/common/clock.h"
#include "service/platform/awg_engine.h"

namespace brenvik::sim {

// How the simulated world answers a peer's endpoint, from "awg-world.json" of the machine's folder:
//   {"upError": "text", "endpoints": {"203.0.113.7:51820": {"answers": false}, "198.51.100.2:443":
//    {"handshakeAfterMs": 1500, "received": 4096, "sent": 1024, "keys": {"publicKey": "<hex>",
//    "presharedKey": "<hex>", "devicePrivateKey": "<hex>"}}}}
// An endpoint that is not listed is answered as "*" says, and without "*" at once and with no
// traffic. An endpoint with "keys"
// answers only a device configured with exactly those keys, as a real server completes no
// handshake made with another key; the device is named by its private key, since the simulation
// has no curve arithmetic to derive the public one. On coming up, the device records on the adapter
// "Zelmor" the endpoint of its first peer and whether it answered.
struct SimAwgWorld {
  struct Endpoint {
    bool answers = true;
    std::int64_t handshakeAfterMs = 0;
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
    // Key name ("publicKey", "presharedKey", "devicePrivateKey") to 64 hex digits; empty: any keys.
    std::map<std::string, std::string> keys;
  };
  std::optional<std::string> upError;
  std::map<std::string, Endpoint> endpoints;

  // How the world answers `address`: its entry, else the one of "*", else at once and with nothing.
  Endpoint endpoint(const std::string& address) const;

  static SimAwgWorld read(const std::string& dir);
};

// The engine's device: it keeps the device and peer keys it was given, reads its packet device on a
// task of its own, and on coming up meets each peer's endpoint as the world says.
class SimAwgDevice final : public AwgDevice {
public:
  SimAwgDevice(std::string dir, std::unique_ptr<PacketDevice> device, AwgLogger logger);
  ~SimAwgDevice() override;

  Status ipcSet(std::string_view uapi) override;
  Result<std::string> ipcGet() override;
  Status up() override;
  void close() override;

private:
  struct Peer {
    std::string publicKey;
    std::map<std::string, std::string> keys;
    std::vector<std::string> allowedIps;
    std::optional<WallTime> handshake;
    std::uint64_t rxBytes = 0;
    std::uint64_t txBytes = 0;
  };

  void readPackets();
  void logVerbose(const std::string& line) const;

  std::string _dir;
  std::unique_ptr<PacketDevice> _device;
  AwgLogger _logger;
  mutable std::mutex _mutex;
  std::map<std::string, std::string> _deviceKeys;
  std::vector<Peer> _peers;
  bool _up = false;
  bool _closed = false;
  std::thread _reader;
};

class SimAwgEngine final : public AwgEngine {
public:
  // The machine's folder is `dir`, or SimNetwork::defaultDir() when it is empty.
  explicit SimAwgEngine(std::string dir = {}) : _dir(std::move(dir)) {}
  std::unique_ptr<AwgDevice> makeDevice(std::unique_ptr<PacketDevice> device, AwgLogger logger) override;

private:
  std::string _dir;
};

}  // namespace brenvik::sim
