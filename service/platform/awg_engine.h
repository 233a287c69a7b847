#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "service/common/result.h"
#include "service/platform/tunnel_adapter.h"

// The AmneziaWG engine: a userspace device on a packet device, configured and read back through the
// UAPI key=value text.
namespace brenvik {

class AwgDevice {
public:
  virtual ~AwgDevice() = default;
  // Applies one set operation: device keys, then a peer section from each "public_key"; an unknown
  // key or a bad value fails the whole text.
  virtual Status ipcSet(std::string_view uapi) = 0;
  // The state text: the device keys, and per peer its keys with the handshake time and byte counters.
  virtual Result<std::string> ipcGet() = 0;
  virtual Status up() = 0;
  // Stops the engine's tasks and closes its packet device; later calls do nothing.
  virtual void close() = 0;
};

// Where the engine's own lines go; they never carry a key.
struct AwgLogger {
  std::function<void(std::string_view)> verbose;
  std::function<void(std::string_view)> error;
};

class AwgEngine {
public:
  virtual ~AwgEngine() = default;
  virtual std::unique_ptr<AwgDevice> makeDevice(std::unique_ptr<PacketDevice> device, AwgLogger logger) = 0;
};

// The engine of this platform: the simulated machine's.
AwgEngine& systemAwgEngine();

}  // namespace brenvik
