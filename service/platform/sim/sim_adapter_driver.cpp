/*
 * Backs tunnel adapters with interfaces of the simulated network. The driver registers an
 * interface and wraps it in a device; inject() queues packets that read() hands out one at a time,
 * while write() only counts what it is given. One mutex guards the queue, the counter and the
 * closed flag, and the condition variable wakes readers when a packet arrives or the device
 * closes.
 */
#include "service/platform/sim/sim_adapter_driver.h"

namespace brenvik {

AdapterDriver& systemAdapterDriver() {
  static sim::SimAdapterDriver driver;
  return driver;
}

}  // namespace brenvik

namespace brenvik::sim {

SimAdapterDevice::SimAdapterDevice(std::string dir, InterfaceRow row, std::uint32_t mtu)
    : _network(std::move(dir)), _row(std::move(row)), _mtu(mtu) {}

// A device dropped without close() still removes its interface; the status has nowhere to go.
SimAdapterDevice::~SimAdapterDevice() {
  (void)close();
}

Result<std::size_t> SimAdapterDevice::read(std::vector<std::string>& packets) {
  std::unique_lock lock(_mutex);
  _changed.wait(lock, [&] { return _closed || !_incoming.empty(); });
  // Closing wins over waiting packets: those still queued are not delivered.
  if (_closed) return Error("packet device closed", kErrorDeviceClosed);
  packets.clear();
  packets.push_back(std::move(_incoming.front()));
  _incoming.pop_front();
  return std::size_t{1};
}

Result<std::size_t> SimAdapterDevice::write(const std::vector<std::string>& packets) {
  std::lock_guard lock(_mutex);
  if (_closed) return Error("packet device closed", kErrorDeviceClosed);
  _written += packets.size();
  return packets.size();
}

Status SimAdapterDevice::close() {
  {
    std::lock_guard lock(_mutex);
    // Lets close() be called again, as the destructor does, while the interface is removed only
    // once.
    if (_closed) return {};
    _closed = true;
  }
  // Wakes every reader blocked in read(), so that each sees the closed flag and returns.
  _changed.notify_all();
  return _network.removeInterface(_row.luid);
}

void SimAdapterDevice::inject(std::string packet) {
  {
    std::lock_guard lock(_mutex);
    _incoming.push_back(std::move(packet));
  }
  _changed.notify_all();
}

std::size_t SimAdapterDevice::written() const {
  std::lock_guard lock(_mutex);
  return _written;
}

Result<std::unique_ptr<AdapterDevice>> SimAdapterDriver::create(const std::string& name,
                                                                const std::string& tunnelType,
                                                                std::uint32_t mtu) {
  SimNetwork network(_dir);
  auto row = network.createAdapter(name, tunnelType + " Tunnel", mtu);
  if (!row) return row.error();
  return std::unique_ptr<AdapterDevice>(std::make_unique<SimAdapterDevice>(_dir, row.value(), mtu));
}

Result<bool> SimAdapterDriver::removeLeftover(const std::string& name) {
  // An adapter whose maker has gone is dropped by the machine itself; one made without an owner
  // stands for an adapter that outlived its maker.
  SimNetwork network(_dir);
  auto removed = network.removeUnheldInterfaces(name);
  if (!removed) return removed.error();
  // True only if something was removed; finding nothing is not an error.
  return removed.value() > 0;
}

}  // namespace brenvik::sim
