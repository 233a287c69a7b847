/*
 * Runs one tunnel at a time with the kill switch around it, and answers status requests from state
 * kept under _mu. A start takes down the old tunnel, runs the starter, publishes the new tunnel
 * and then puts the filters in force; _startMutex keeps starts from overlapping. Tunnels and
 * filter sessions are moved or copied out under _mu and stopped or closed after it is released, so
 * a slow stop does not hold up a status request. A watchdog thread logs network changes, drops a
 * dead tunnel and releases filters nobody needs, while delayed snapshots run on threads that the
 * destructor joins.
 */
#include "service/server.h"

#include <atomic>
#include <utility>

#include "service/common/duration.h"
#include "service/common/log.h"
#include "service/common/recovered.h"
#include "service/common/settings.h"
#include "service/common/text_format.h"
#include "service/net/internet_path.h"
#include "service/net/net_snapshot.h"

namespace brenvik {

namespace {

// Milliseconds since the Unix epoch, as "since" of "status" carries them.
std::int64_t epochMilliseconds(WallTime when) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
}

}  // namespace

Server::Server(NetStack& stack, KillSwitch& killSwitch, Clock& clock)
    : _stack(stack),
      _killSwitch(killSwitch),
      _clock(clock),
      _timing(Settings::timing()),
      _started(clock.now()) {
  // Taken here, so a change right after the server was made counts as one.
  _watchdog = startTask("watch", [this, key = pathKey(_stack)] { watch(key); });
}

// _ending is set before the notify so that woken waits see it. The threads are swapped out and
// joined without _tasksMutex, because the watchdog may still be inside later(), which needs it.
Server::~Server() {
  _ending = true;
  _clock.notify();
  std::list<std::thread> tasks;
  {
    std::lock_guard lock(_tasksMutex);
    tasks.swap(_tasks);
  }
  for (std::thread& task : tasks)
    task.join();
  if (_watchdog.joinable()) _watchdog.join();
}

// True when the server is ending, which also cuts the wait short; false when the span ran out.
bool Server::waitUnlessEnding(Duration span) {
  return _clock.waitFor(span, [this] { return _ending.load(); });
}

void Server::later(Duration delay, std::function<void()> task) {
  std::lock_guard lock(_tasksMutex);
  // Checked under _tasksMutex: a task is either in the list before the destructor swaps it out,
  // and so gets joined, or it sees _ending and is not started.
  if (_ending) return;
  _tasks.push_back(startTask("snapshot", [this, delay, task = std::move(task)] {
    if (!waitUnlessEnding(delay)) task();
  }));
}

// The answer holds "error" when no tunnel came up, otherwise "ok", with "killSwitchError" beside
// it if the filters failed. The old tunnel goes first, so a failed start leaves none running.
nlohmann::json Server::start(const std::string& kind, const std::string& note, const TunnelStarter& starter) {
  {
    // Counted before waiting for _startMutex, so waitForStartsRequested() also sees a start that
    // is still queued behind another.
    std::lock_guard lock(_countersMutex);
    ++_startsRequested;
    _countersChanged.notify_all();
  }
  std::lock_guard serial(_startMutex);
  stop("replaced");
  logf("════ START {} {}", kind, loggedNote(note));
  waitAdapterGone(_stack);
  logBlock("network before", netSnapshot(_stack));
  {
    std::lock_guard lock(_mu);
    _state = "connecting";
    _errMsg.clear();
    // Raised in the same step as the state, so a stop that began earlier can tell that the state
    // is no longer its own to write.
    ++_startEpoch;
  }

  const SteadyTime began = _clock.now();
  auto markFailed = [this] {
    std::lock_guard lock(_mu);
    _state = "disconnected";
    _errMsg = "start";
    ++_errorEpoch;
    _since.reset();
  };
  std::optional<Result<std::shared_ptr<Tunnel>>> started;
  try {
    started.emplace(starter());
  } catch (...) {
    // The request's own crash handling reports it; the state must not stay "connecting".
    markFailed();
    throw;
  }
  // A starter can fail with an error or succeed with a null pointer; the second case gets an error
  // text of its own.
  if (!*started || !started->value()) {
    const Error failure = *started ? Error("tunnel starter gave no tunnel") : started->error();
    markFailed();
    logf("START FAILED after {} ms: {}", wholeMilliseconds(_clock.now() - began), failure);
    logBlock("network after the failure", netSnapshot(_stack));
    return {{"error", failure.message()}};
  }

  std::shared_ptr<Tunnel> tunnel = started->value();
  bool closing = false;
  {
    std::lock_guard lock(_mu);
    // Read under the lock that also stores the tunnel. close() sets the flag and takes the tunnel
    // in one step too, so either close() finds this tunnel or this start sees the flag and stops
    // it here.
    closing = _closing;
    if (!closing) {
      _tunnel = tunnel;
      _state = "connected";
      _since = _clock.wallNow();
      _kind = kind;
    }
  }
  if (closing) {
    // close() has already taken whatever tunnel there was; this one must not outlive the service.
    tunnel->stop();
    logf("started {} while the service stops: taken down again", kind);
    return {{"error", "service is stopping"}};
  }
  logf("started {} in {} ms", kind, wholeMilliseconds(_clock.now() - began));
  nlohmann::json answer = {{"ok", true}};
  // The tunnel is up either way; a block that was asked for and is not in force must not read as
  // a plain success.
  if (auto failure = applyFirewall()) answer["killSwitchError"] = *failure;
  // A weak pointer, so the waiting snapshot does not keep a stopped tunnel alive. If the tunnel
  // has been replaced or stopped by then, the comparison fails and the snapshot is skipped.
  std::weak_ptr<Tunnel> watched = tunnel;
  later(_timing.snapshotAfterStart, [this, watched] {
    std::shared_ptr<Tunnel> current;
    {
      std::lock_guard lock(_mu);
      current = _tunnel;
    }
    if (!current || current != watched.lock()) return;
    logBlock("network with the tunnel up (" + current->health() + ")", netSnapshot(_stack));
  });
  return answer;
}

void Server::stop(const std::string& reason) {
  stopTunnel(reason, nullptr);
}

void Server::dropIfCurrent(const std::shared_ptr<Tunnel>& expected) {
  stopTunnel("dropped", &expected);
}

// With `expected` null this stops whatever tunnel there is; otherwise it acts if that very tunnel
// is still the current one. Without a tunnel it still settles the state and the error text.
void Server::stopTunnel(const std::string& reason, const std::shared_ptr<Tunnel>* expected) {
  std::shared_ptr<Tunnel> tunnel;
  std::optional<WallTime> since;
  std::string kind;
  std::uint64_t epoch = 0;
  {
    std::lock_guard lock(_mu);
    // A tunnel that a start has replaced since the watchdog looked at it is not this stop's business.
    if (expected != nullptr && _tunnel != *expected) return;
    // Taking the pointer out under the lock means that of two stops at once, one gets the tunnel
    // and the other finds none.
    tunnel = std::move(_tunnel);
    _tunnel.reset();
    since = _since;
    kind = _kind;
    // Compared again at the end: if this reads 4 and _startEpoch is 5 by then, a start came in
    // between and its "connecting" or "connected" must not be overwritten.
    epoch = _startEpoch;
    if (tunnel) _state = "disconnecting";
  }
  if (tunnel) {
    const Traffic counters = tunnel->traffic();
    const std::string health = tunnel->health();
    const auto upFor = since ? roundToSeconds(_clock.wallNow() - *since) : std::chrono::seconds(0);
    logf("════ STOP {} ({}) after {}, in {} / out {}, last: {}", kind, reason, durationText(upFor),
         formatBytes(counters.received), formatBytes(counters.sent), health);
    const SteadyTime began = _clock.now();
    tunnel->stop();
    logf("stopped in {} ms", wholeMilliseconds(_clock.now() - began));
    // On a replacement, start() logs its own snapshot right after this returns.
    if (reason != "replaced") {
      later(_timing.snapshotAfterStop,
            [this, reason] { logBlock("network after the tunnel (" + reason + ")", netSnapshot(_stack)); });
    }
  }
  // Other reasons leave the filters in force, so traffic stays blocked while a tunnel is replaced
  // or after it died.
  if (reason == "app") releaseFirewall("app");
  std::lock_guard lock(_mu);
  // A start that began meanwhile owns the state now.
  if (_startEpoch != epoch) return;
  _state = "disconnected";
  _since.reset();
  // A stop by the app or for a replacement clears the last error; another reason, such as
  // "dropped", becomes the error text and counts as a new error.
  if (reason == "app" || reason == "replaced") {
    _errMsg.clear();
  } else {
    _errMsg = reason;
    ++_errorEpoch;
  }
}

// Does not take _startMutex, so it need not wait for a start in progress; that start finds
// _closing set and takes its own tunnel down. The wake function is called last and without the
// lock, when the tunnel and the filters are down.
void Server::close() {
  std::shared_ptr<Tunnel> tunnel;
  std::function<void()> wake;
  {
    std::lock_guard lock(_mu);
    _closing = true;
    tunnel = std::move(_tunnel);
    _tunnel.reset();
    wake = _wake;
  }
  if (tunnel) tunnel->stop();
  releaseFirewall("service");
  if (wake) wake();
}

void Server::setWake(std::function<void()> wake) {
  std::lock_guard lock(_mu);
  _wake = std::move(wake);
}

bool Server::closing() {
  std::lock_guard lock(_mu);
  return _closing;
}

// An absent value leaves that setting alone, and a call that changes nothing touches no filters.
// Turning the switch on without a tunnel just stores the wish, which the next successful start
// applies.
void Server::setFirewall(std::optional<bool> killSwitch, std::optional<bool> lan) {
  if (!killSwitch && !lan) return;
  bool changed = false, killSwitchNow = false, lanNow = false, haveTunnel = false;
  {
    std::lock_guard lock(_mu);
    if (killSwitch && *killSwitch != _killSwitchOn) {
      _killSwitchOn = *killSwitch;
      changed = true;
    }
    if (lan && *lan != _lan) {
      _lan = *lan;
      changed = true;
    }
    killSwitchNow = _killSwitchOn;
    lanNow = _lan;
    haveTunnel = _tunnel != nullptr;
  }
  if (!changed) return;
  logf("kill switch {}, local network {}", killSwitchNow, lanNow);
  if (!killSwitchNow) {
    releaseFirewall("turned off");
  } else if (haveTunnel) {
    (void)applyFirewall();
  }
}

// Gives no value when the switch is off or the filters are in force, otherwise the error text. On
// failure the earlier session is kept, so a block that was up stays up.
std::optional<std::string> Server::applyFirewall() {
  bool lan = false;
  {
    std::lock_guard lock(_mu);
    if (!_killSwitchOn) return std::nullopt;
    lan = _lan;
  }
  // A plain LUID with 0 for "none": GCC's optimiser warns falsely about an optional here.
  Luid adapter = 0;
  for (int attempt = 0; attempt < _timing.adapterLookupTries; ++attempt) {
    adapter = adapterLUID(_stack).value_or(0);
    if (adapter != 0) break;
    // No gap follows the last try: 3 tries wait at most twice. An ending server gives up at once.
    if (attempt + 1 < _timing.adapterLookupTries && waitUnlessEnding(_timing.adapterLookupGap)) break;
  }
  if (adapter == 0) {
    logLine("kill switch: no Zelmor adapter to allow; the block stays as it was");
    return "no Zelmor adapter to allow";
  }
  const SteadyTime began = _clock.now();
  auto enabled = _killSwitch.enable(adapter, lan);
  if (!enabled) {
    {
      std::lock_guard lock(_mu);
      _fwErr = enabled.error().message();
    }
    logf("kill switch: ERROR {}", enabled.error());
    return enabled.error().message();
  }
  std::unique_ptr<KillSwitchSession> previous;
  {
    std::lock_guard lock(_mu);
    previous = std::move(_fw);
    _fw = std::move(enabled).value();
    _fwErr.clear();
  }
  setKillSwitchActive(true);
  // The new filters are in force before the old ones go: no moment without a block.
  if (previous) previous->close();
  logf("kill switch up for adapter {} (local network {}) in {} ms", adapter, lan,
       wholeMilliseconds(_clock.now() - began));
  return std::nullopt;
}

// Moving the session out under the lock lets one of several concurrent callers close it; the
// others find none and return.
void Server::releaseFirewall(const std::string& reason) {
  std::unique_ptr<KillSwitchSession> session;
  {
    std::lock_guard lock(_mu);
    session = std::move(_fw);
  }
  setKillSwitchActive(false);
  if (!session) return;
  session->close();
  logf("kill switch down ({})", reason);
}

nlohmann::json Server::firewallStatus() {
  std::lock_guard lock(_mu);
  // "blocking" tells whether filters are held, which can be so without a tunnel, whereas
  // "killSwitch" is the setting.
  nlohmann::json answer = {{"killSwitch", _killSwitchOn}, {"lan", _lan}, {"blocking", _fw != nullptr}};
  if (!_fwErr.empty()) answer["error"] = _fwErr;
  return answer;
}

// The error count goes with the answer so that a repeated failure with the same text can be told
// from the old one. The text itself stays until a start or a stop by the app clears it.
Server::StatusAnswer Server::status() {
  std::lock_guard lock(_mu);
  nlohmann::json answer = {{"state", _state}};
  if (_state == "connected" && _since) answer["since"] = epochMilliseconds(*_since);
  if (!_errMsg.empty()) answer["error"] = _errMsg;
  if (_fw) answer["blocking"] = true;
  return {std::move(answer), _errorEpoch};
}

Traffic Server::traffic() {
  std::shared_ptr<Tunnel> tunnel;
  {
    std::lock_guard lock(_mu);
    // The copy keeps the tunnel alive while its counters are read outside the lock, even if a stop
    // takes it meanwhile.
    tunnel = _tunnel;
  }
  return tunnel ? tunnel->traffic() : Traffic{};
}

Server::DiagState Server::diagState() {
  std::lock_guard lock(_mu);
  DiagState state;
  state.state = _state;
  state.lastError = _errMsg;
  state.clients = _clients;
  state.uptime = std::chrono::duration_cast<std::chrono::seconds>(_clock.now() - _started);
  state.tunnel = _tunnel;
  // The kind is not cleared by a stop, so it is passed on just while there is a tunnel it belongs
  // to.
  if (_tunnel) {
    state.kind = _kind;
    state.since = _since;
  }
  return state;
}

int Server::connectionOpened() {
  int open = 0;
  {
    std::lock_guard lock(_mu);
    // A new client ends the lonely period, so the watchdog's wait for releasing the filters starts
    // over when the last one leaves.
    _lonely.reset();
    open = ++_clients;
  }
  clientsChanged();
  return open;
}

void Server::connectionClosed() {
  {
    std::lock_guard lock(_mu);
    if (--_clients == 0) _lonely = _clock.now();
  }
  clientsChanged();
}

// Callers must have released _mu: waitForClients() takes _countersMutex first and _mu second, and
// the opposite order here could deadlock.
void Server::clientsChanged() {
  // Taken so that a test between its look at the count and its wait cannot miss this change.
  std::lock_guard lock(_countersMutex);
  _countersChanged.notify_all();
}

void Server::watch(std::string key) {
  // The last alive line's time (a plain pair rather than an optional, which GCC misreads as unset).
  bool aliveLogged = false;
  SteadyTime lastAlive{};
  Traffic lastTotals;
  auto countTick = [this] {
    std::lock_guard lock(_countersMutex);
    ++_ticks;
    _countersChanged.notify_all();
  };
  // A fixed schedule, like a ticker: a tick that ran late does not push the next ones back.
  SteadyTime nextTick = _started + _timing.watchTick;
  while (!_clock.waitUntil(nextTick, [this] { return _ending.load(); })) {
    nextTick += _timing.watchTick;
    // With a tick of 5 s and the next one due at 10, a wake at 12 leaves the schedule alone, and
    // the late tick follows at once. A wake at 20 is more than a tick behind, so the schedule
    // restarts at 20 and the missed ticks are not made up.
    if (const SteadyTime now = _clock.now(); now - nextTick > _timing.watchTick) nextTick = now;
    std::shared_ptr<Tunnel> tunnel;
    {
      std::lock_guard lock(_mu);
      tunnel = _tunnel;
    }
    const std::string keyNow = pathKey(_stack);
    if (keyNow != key) {
      logf("NETWORK CHANGED: {} -> {}", key, keyNow);
      // Run as a task of its own so that a slow snapshot does not delay the watch.
      later(Duration::zero(), [this] { logBlock("network now", netSnapshot(_stack)); });
      key = keyNow;
    }
    if (!tunnel) {
      std::unique_ptr<KillSwitchSession> session;
      {
        // Checked and taken in one step, so a start that stores its tunnel meanwhile keeps its filters.
        std::lock_guard lock(_mu);
        // Filters that outlived their tunnel stay while a client is connected, and go once the
        // last one has been away longer than lonelyRelease.
        if (_fw && !_tunnel && _clients == 0 && _lonely && _clock.now() - *_lonely > _timing.lonelyRelease)
          session = std::move(_fw);
      }
      if (session) {
        setKillSwitchActive(false);
        session->close();
        logLine("kill switch down (no tunnel and no app for 30 s)");
      }
      // Makes the next living tunnel log its first alive line at once instead of after aliveEvery.
      aliveLogged = false;
    } else if (tunnel->alive()) {
      const SteadyTime now = _clock.now();
      if (!aliveLogged || now - lastAlive >= _timing.aliveEvery) {
        const Traffic totals = tunnel->traffic();
        const std::string health = tunnel->health();
        // The totals of the last line may belong to an earlier tunnel: 300 now against 500 before
        // gives 0, where the unsigned subtraction would wrap to a huge number.
        auto increase = [](std::uint64_t total, std::uint64_t before) {
          return total >= before ? total - before : 0;
        };
        logf("alive: in {} (+{}) out {} (+{}), {}", formatBytes(totals.received),
             formatBytes(increase(totals.received, lastTotals.received)), formatBytes(totals.sent),
             formatBytes(increase(totals.sent, lastTotals.sent)), health);
        lastTotals = totals;
        lastAlive = now;
        aliveLogged = true;
      }
    } else {
      logf("TUNNEL DIED: {}; adapters named Zelmor: {}", tunnel->health(), zelmorAdapters(_stack));
      dropIfCurrent(tunnel);
    }
    // Counted after the tick's work, so waitForWatchTicks() returns with a dead tunnel already
    // dropped; snapshots queued by the tick may still be running.
    countTick();
  }
}

// `count` is a total since the server was made, not a number of ticks from this call on.
void Server::waitForWatchTicks(std::uint64_t count) {
  std::unique_lock lock(_countersMutex);
  _countersChanged.wait(lock, [&] { return _ticks >= count; });
}

// Waits for exactly `count` open connections, not for at least that many.
void Server::waitForClients(int count) {
  std::unique_lock lock(_countersMutex);
  _countersChanged.wait(lock, [&] {
    std::lock_guard state(_mu);
    return _clients == count;
  });
}

void Server::waitForStartsRequested(std::uint64_t count) {
  std::unique_lock lock(_countersMutex);
  _countersChanged.wait(lock, [&] { return _startsRequested >= count; });
}

}  // namespace brenvik
