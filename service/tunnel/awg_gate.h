#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "service/platform/tunnel_adapter.h"

namespace brenvik {

// The packet device the engine is given: it holds the engine's first read until the tunnel is
// ready (open) or the device is closed, so no packet moves before routes and DNS are in place.
// Every other operation goes to the adapter's device unchanged.
class GateTun final : public PacketDevice {
public:
  explicit GateTun(std::unique_ptr<PacketDevice> device);

  std::size_t batchSize() override { return _device->batchSize(); }
  Result<std::size_t> read(std::vector<std::string>& packets) override;
  Result<std::size_t> write(const std::vector<std::string>& packets) override {
    return _device->write(packets);
  }
  Result<std::uint32_t> mtu() override { return _device->mtu(); }
  Result<std::string> name() override { return _device->name(); }
  // Fires the closed signal (once), then closes the wrapped device and returns its result.
  Status close() override;

  // Lets the held first read return (once).
  void open();

private:
  std::unique_ptr<PacketDevice> _device;
  std::mutex _signalMutex;
  std::condition_variable _signalled;
  bool _ready = false;
  bool _closed = false;
  std::mutex _mu;  // guards _passed only
  bool _passed = false;
};

}  // namespace brenvik
