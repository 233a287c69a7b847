#include "service/tunnel/awg_gate.h"

namespace brenvik {

GateTun::GateTun(std::unique_ptr<PacketDevice> device) : _device(std::move(device)) {}

Result<std::size_t> GateTun::read(std::vector<std::string>& packets) {
  bool passedBefore = false;
  {
    std::lock_guard lock(_mu);
    passedBefore = _passed;
    _passed = true;
  }
  if (passedBefore) return _device->read(packets);
  std::unique_lock lock(_signalMutex);
  _signalled.wait(lock, [&] { return _ready || _closed; });
  packets.clear();
  // Open wins when both fired: the engine then meets the closed device on its next read.
  if (_ready) return std::size_t{0};
  return Error("packet device closed", kErrorDeviceClosed);
}

void GateTun::open() {
  {
    std::lock_guard lock(_signalMutex);
    if (_ready) return;
    _ready = true;
  }
  _signalled.notify_all();
}

Status GateTun::close() {
  {
    std::lock_guard lock(_signalMutex);
    _closed = true;
  }
  _signalled.notify_all();
  return _device->close();
}

}  // namespace brenvik
