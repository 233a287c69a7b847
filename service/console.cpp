#include "service/console.h"

#include <csignal>
#include <ostream>
#include <thread>
#include <utility>

#include <pthread.h>

#include "service/awg.h"
#include "service/diag.h"
#include "service/firewall/firewall_kill_switch.h"
#include "service/log.h"
#include "service/pipe_server.h"
#include "service/platform/sim/sim_filter_engine.h"
#include "service/platform/sim/sim_network.h"
#include "service/server.h"
#include "service/version.h"
#include "service/xray.h"

namespace brenvik {

Status runConsole(std::ostream& out) {
  // Every thread made from here on inherits the mask, so only the waiter below sees the signals.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  logf("════ CONSOLE {} started: {}", kServiceVersion, osVersion());
  // The filters live in this process, as a dynamic session of the platform does.
  sim::SimFilterEngine filterPlatform(sim::SimNetwork::defaultDir());
  firewall::FirewallKillSwitch killSwitch(filterPlatform);
  Server server(systemNetStack(), killSwitch);
  TunnelKinds kinds;
  kinds.xray = startXrayTunnel;
  kinds.awg = startAwgTunnel;
  PipeServer pipe(server, std::move(kinds));
  if (auto listening = pipe.listen(); !listening) {
    server.close();
    return listening.error();
  }
  out << "ZelmorTunnel " << kServiceVersion << " listening on " << pipe.path() << " (Ctrl+C to stop)\n";
  out.flush();

  std::thread stopper([&] {
    int received = 0;
    sigwait(&stopSignals, &received);
    logf("════ CONSOLE stopping ({})", received == SIGINT ? "interrupt" : "terminated");
    server.close();
  });
  pipe.serve();
  stopper.join();
  return {};
}

}  // namespace brenvik
