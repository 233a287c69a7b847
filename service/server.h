#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "service/common/clock.h"
#include "service/common/timing.h"
#include "service/firewall/kill_switch.h"
#include "service/net/adapters.h"
#include "service/platform/net_stack.h"
#include "service/tunnel/tunnel.h"

namespace brenvik {

// The tunnel state machine (PipeServer serves it to the app, TunnelService runs both as the service).
// The one tunnel of the service, its state as "status" reports it, the kill-switch orchestration and
// the watchdog. One mutex guards the fields and is never held across slow work.
class Server {
public:
  // Starts the watchdog at once.
  Server(NetStack& stack, KillSwitch& killSwitch, Clock& clock = serviceClock());
  // Ends the watchdog and the delayed snapshot tasks; does not stop the tunnel (close() does).
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Stops a running tunnel, runs the starter and answers {"ok":true} or {"error":...}; an "ok"
  // answer carries "killSwitchError" when the kill switch is on and could not be put in force.
  // Starts run one at a time: a second one waits for the first.
  nlohmann::json start(const std::string& kind, const std::string& note, const TunnelStarter& starter);
  // Reasons: "app", "replaced" and "dropped".
  void stop(const std::string& reason);
  // Ends the service's work: the tunnel stops, the filters go, and the accept loop is woken.
  void close();

  void setFirewall(std::optional<bool> killSwitch, std::optional<bool> lan);
  // Puts the filters in force for the tunnel adapter while the kill switch is on; the failure text
  // when it was on and could not be put in force.
  std::optional<std::string> applyFirewall();
  void releaseFirewall(const std::string& reason);
  // {"blocking":..., "error":... (when set), "killSwitch":..., "lan":...}
  nlohmann::json firewallStatus();

  struct StatusAnswer {
    nlohmann::json answer;     // "state", "since", "error", "blocking"
    std::uint64_t errorEpoch;  // moves each time the last error is set anew
  };
  StatusAnswer status();
  // Counters of the tunnel; 0 and 0 without one.
  Traffic traffic();

  // What "diag" reads together under the lock.
  struct DiagState {
    std::string state;
    std::string lastError;
    int clients = 0;
    std::chrono::seconds uptime{};
    std::shared_ptr<Tunnel> tunnel;
    std::string kind;
    std::optional<WallTime> since;
  };
  DiagState diagState();

  // The pipe's bookkeeping of open connections (for the 30-second release of the kill switch).
  int connectionOpened();
  void connectionClosed();
  bool closing();

  // Called by close() once the server is marked closing, to wake the accept loop.
  void setWake(std::function<void()> wake);

  NetStack& netStack() { return _stack; }

  // Tests: blocks (in real time) until the watchdog has finished `count` ticks since it started.
  void waitForWatchTicks(std::uint64_t count);
  // Tests: blocks until exactly `count` pipe connections are open.
  void waitForClients(int count);
  // Tests: blocks until `count` starts have been asked for (also those still waiting for their turn).
  void waitForStartsRequested(std::uint64_t count);

private:
  void watch(std::string key);
  // Stops `expected` with "dropped" only when it is still the server's tunnel.
  void dropIfCurrent(const std::shared_ptr<Tunnel>& expected);
  void stopTunnel(const std::string& reason, const std::shared_ptr<Tunnel>* expected);
  // Runs `task` after `delay` on a thread of its own (crash label "snapshot"); ends early when the
  // server goes away.
  void later(Duration delay, std::function<void()> task);
  bool waitUnlessEnding(Duration span);
  // Wakes tests that wait for a number of open connections.
  void clientsChanged();

  NetStack& _stack;
  KillSwitch& _killSwitch;
  Clock& _clock;
  const Timing _timing;

  std::mutex _mu;
  std::shared_ptr<Tunnel> _tunnel;
  std::string _state = "disconnected";
  std::optional<WallTime> _since;
  std::string _errMsg;
  std::uint64_t _errorEpoch = 0;
  // Moves at every start, so a stop that ends after a start has begun leaves the start's state alone.
  std::uint64_t _startEpoch = 0;
  bool _closing = false;
  std::string _kind;
  const SteadyTime _started;
  int _clients = 0;
  std::optional<SteadyTime> _lonely;
  bool _killSwitchOn = false;
  bool _lan = false;
  std::unique_ptr<KillSwitchSession> _fw;
  std::string _fwErr;
  std::function<void()> _wake;

  std::mutex _startMutex;  // taken before _mu, never while holding it

  // Background work that must end before the server does.
  std::mutex _tasksMutex;
  std::list<std::thread> _tasks;
  std::atomic<bool> _ending{false};  // set once, by the destructor
  std::thread _watchdog;

  // Progress that tests wait for.
  std::mutex _countersMutex;
  std::condition_variable _countersChanged;
  std::uint64_t _ticks = 0;
  std::uint64_t _startsRequested = 0;
};

}  // namespace brenvik
