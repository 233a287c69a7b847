#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

#include "service/platform/sim/sim_network.h"
#include "service/platform/tunnel_adapter.h"

namespace brenvik::sim {

// The adapter as an interface of the simulated network, owned by this process. Its packet device
// carries the packets that tests hand it; closing it removes the interface.
class SimAdapterDevice final : public AdapterDevice {
public:
  SimAdapterDevice(std::string dir, InterfaceRow row, std::uint32_t mtu);
  ~SimAdapterDevice() override;

  Luid luid() const override { return _row.luid; }
  std::size_t batchSize() override { return 1; }
  Result<std::size_t> read(std::vector<std::string>& packets) override;
  Result<std::size_t> write(const std::vector<std::string>& packets) override;
  Result<std::uint32_t> mtu() override { return _mtu; }
  Result<std::string> name() override { return _row.alias; }
  Status close() override;

  // A packet as if sent by a program on the machine into the adapter.
  void inject(std::string packet);
  std::size_t written() const;

private:
  SimNetwork _network;
  InterfaceRow _row;
  std::uint32_t _mtu;
  mutable std::mutex _mutex;
  std::condition_variable _changed;
  std::deque<std::string> _incoming;
  std::size_t _written = 0;
  bool _closed = false;
};

class SimAdapterDriver final : public AdapterDriver {
public:
  // The machine's folder is `dir`, or SimNetwork::defaultDir() at each call when it is empty.
  explicit SimAdapterDriver(std::string dir = {}) : _dir(std::move(dir)) {}
  Result<std::unique_ptr<AdapterDevice>> create(const std::string& name, const std::string& tunnelType,
                                                std::uint32_t mtu) override;
  Result<bool> removeLeftover(const std::string& name) override;

private:
  std::string _dir;
};

}  // namespace brenvik::sim
