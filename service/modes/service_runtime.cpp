#include "service/modes/service_runtime.h"

#include <utility>

#include "service/awg.h"
#include "service/firewall/firewall_kill_switch.h"
#include "service/net/leftovers.h"
#include "service/pipe/pipe_server.h"
#include "service/platform/filter_platform.h"
#include "service/server.h"
#include "service/xray.h"

namespace brenvik {

namespace {

class MachineRuntime final : public ServiceRuntime {
public:
  MachineRuntime()
      : _filterPlatform(makeFilterPlatform()),
        _killSwitch(*_filterPlatform),
        _server(systemNetStack(), _killSwitch),
        _pipe(_server, kinds()) {}

  Status listen() {
    if (auto listening = _pipe.listen(); !listening) {
      _server.close();
      return listening.error();
    }
    // Only now: before the pipe was ours, another run of the service could still be using them.
    removeLeftovers(systemNetStack(), systemAdapterDriver());
    return {};
  }
  std::string path() const override { return _pipe.path(); }
  void serve() override { _pipe.serve(); }
  void close() override { _server.close(); }

private:
  static TunnelKinds kinds() {
    TunnelKinds kinds;
    kinds.xray = startXrayTunnel;
    kinds.awg = startAwgTunnel;
    return kinds;
  }

  // The filters live in this process, as a dynamic session of the platform does.
  std::unique_ptr<FilterPlatform> _filterPlatform;
  firewall::FirewallKillSwitch _killSwitch;
  Server _server;
  PipeServer _pipe;
};

}  // namespace

Result<std::unique_ptr<ServiceRuntime>> ServiceRuntime::open() {
  auto runtime = std::make_unique<MachineRuntime>();
  if (auto listening = runtime->listen(); !listening) return listening.error();
  return std::unique_ptr<ServiceRuntime>(std::move(runtime));
}

}  // namespace brenvik
