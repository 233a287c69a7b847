#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "service/common/result.h"
#include "service/platform/net_stack.h"

// The virtual adapter driver: it makes the tunnel adapter and gives its packet device, which the
// tunnel engine reads packets from and writes packets to.
namespace brenvik {

// The code of a read or write on a packet device that has been closed; the engine stops reading.
inline constexpr int kErrorDeviceClosed = EBADF;

class PacketDevice {
public:
  virtual ~PacketDevice() = default;

  // How many packets one read or write may carry at most.
  virtual std::size_t batchSize() = 0;
  // Blocks until packets arrive (filled into `packets`, at most batchSize) or the device is closed;
  // returns the number read.
  virtual Result<std::size_t> read(std::vector<std::string>& packets) = 0;
  // Returns the number of packets written.
  virtual Result<std::size_t> write(const std::vector<std::string>& packets) = 0;
  virtual Result<std::uint32_t> mtu() = 0;
  virtual Result<std::string> name() = 0;
  // Ends pending and later reads with kErrorDeviceClosed; the first call releases the device.
  virtual Status close() = 0;
};

// The adapter's own packet device: closing it removes the adapter.
class AdapterDevice : public PacketDevice {
public:
  virtual Luid luid() const = 0;
};

class AdapterDriver {
public:
  virtual ~AdapterDriver() = default;
  // Creates the adapter `name` of the tunnel type (the driver assigns its identity) and starts its
  // packet session; the device reports `mtu`.
  virtual Result<std::unique_ptr<AdapterDevice>> create(const std::string& name,
                                                        const std::string& tunnelType, std::uint32_t mtu) = 0;
  // Removes the adapter `name` when no process holds it any more (an earlier run left it behind);
  // one that a live process holds stays. True when one was removed.
  virtual Result<bool> removeLeftover(const std::string& name) = 0;
};

// The driver of this platform: the simulated machine's.
AdapterDriver& systemAdapterDriver();

}  // namespace brenvik
