#include "service/modes/console.h"

#include <csignal>
#include <ostream>
#include <thread>
#include <utility>

#include <pthread.h>

#include "service/common/crash_log.h"
#include "service/common/log.h"
#include "service/common/signal_stack.h"
#include "service/common/version.h"
#include "service/diag.h"
#include "service/modes/service_runtime.h"

namespace brenvik {

Status runConsole(std::ostream& out) {
  // Every thread made from here on inherits the mask, so only the waiter below sees the signals.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  // No crash log in this mode: a crash that nothing caught is reported on standard error.
  installFatalReport();

  logf("════ CONSOLE {} started: {}", kServiceVersion, osVersion());
  auto opened = ServiceRuntime::open();
  if (!opened) return opened.error();
  const std::unique_ptr<ServiceRuntime> runtime = std::move(opened).value();
  out << "ZelmorTunnel " << kServiceVersion << " listening on " << runtime->path() << " (Ctrl+C to stop)\n";
  out.flush();

  std::thread stopper([&] {
    const SignalStack signalStack;  // it stops the tunnel
    int received = 0;
    sigwait(&stopSignals, &received);
    logf("════ CONSOLE stopping ({})", received == SIGINT ? "interrupt" : "terminated");
    runtime->close();
  });
  runtime->serve();
  stopper.join();
  return {};
}

}  // namespace brenvik
