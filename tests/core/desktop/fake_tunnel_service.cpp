/*
 * Plays a tunnel service in memory by answering JSON request lines. Each line reaches answer on
 * the pipe server's thread, which logs the method, changes the state under _mutex and builds the
 * reply, while the test thread scripts outcomes and reads the state under the same mutex. No timer
 * runs here: a tunnel's scheduled drop takes effect when a status request is answered. The methods
 * ending in Locked expect the caller to hold _mutex.
 */
#include "tests/core/desktop/fake_tunnel_service.h"

#include "core/runtime/clock.h"

namespace zelmor::testing {

namespace {

using nlohmann::json;

FakePipeServer::Reply reply(const json& request, json members) {
  // The request's id is echoed so that the client can match the answer; a line that is no JSON
  // object, or has no id, gets 0.
  members["id"] = request.is_object() ? request.value("id", json(0)) : json(0);
  return FakePipeServer::line(members.dump());
}

}  // namespace

FakeTunnelService::FakeTunnelService(std::string path) {
  // The server thread can call answer from this point on. _pipe is the last member, so the state
  // it uses is built before it and destroyed after its thread has been joined.
  _pipe.emplace(std::move(path), [this](const std::string& line) { return answer(line); });
}

void FakeTunnelService::script(std::vector<Start> starts) {
  std::lock_guard lock(_mutex);
  _script = std::move(starts);
  // Rewound so that a script set after earlier starts begins at its first entry.
  _nextStart = 0;
}

void FakeTunnelService::preset(const std::string& state, std::optional<std::string> error, bool blocking) {
  std::lock_guard lock(_mutex);
  _state = state;
  _error = error.value_or("");
  _blocking = blocking;
  if (state == "connected") {
    _tunnel = Start::ok();
    // Two clocks are kept: the monotonic one measures how long the tunnel has been up, and the
    // wall clock gives the "since" that status reports.
    _upAt = Clock::current().monotonicNow();
    _sinceMs = Clock::current().now().toMSecsSinceEpoch();
  }
}

std::vector<std::string> FakeTunnelService::methods() const {
  std::lock_guard lock(_mutex);
  return _methods;
}

std::vector<json> FakeTunnelService::startRequests() const {
  std::lock_guard lock(_mutex);
  return _startRequests;
}

std::vector<std::string> FakeTunnelService::calls() const {
  std::vector<std::string> calls;
  // methods takes the mutex and returns a copy, so this method must not lock as well: the mutex is
  // not recursive.
  for (const std::string& method : methods())
    if (method != "status" && method != "note") calls.push_back(method);
  return calls;
}

int FakeTunnelService::held() const {
  std::lock_guard lock(_mutex);
  // A request stops being held the moment its client gives up on it.
  const bool holding = _gatedWaiting || _held > _pipe->lateAnswers();
  // _held counts all starts ever held, so with two held and one answered late, 2 > 1 means one
  // still waits. peerOpen covers the moment between the client leaving and its late answer being
  // counted. The result is at most 1, as the server serves one connection at a time.
  return holding && _pipe->peerOpen() ? 1 : 0;
}

// A waiting status must be released before this object is destroyed, because the pipe's destructor
// joins the thread that waits in answer.
void FakeTunnelService::gateStatus() {
  std::lock_guard lock(_mutex);
  _gate = true;
}

bool FakeTunnelService::statusGated() const {
  std::lock_guard lock(_mutex);
  return _gatedWaiting;
}

void FakeTunnelService::releaseStatus() {
  {
    std::lock_guard lock(_mutex);
    _gate = false;
    _gatedWaiting = false;  // from here the answer is on its way, no longer held
  }
  _released.notify_all();
}

void FakeTunnelService::dropTunnel() {
  std::lock_guard lock(_mutex);
  stopLocked();
  _error = "dropped";
}

bool FakeTunnelService::carrying() const {
  std::lock_guard lock(_mutex);
  // With a carriesAfter of 5 s, a tunnel up for 4 s does not carry yet, and from 5 s on it does.
  return _state == "connected" && _tunnel && _tunnel->carries && _upAt &&
         Clock::current().monotonicNow() - *_upAt >= _tunnel->carriesAfter;
}

void FakeTunnelService::failTraffic(bool fail) {
  std::lock_guard lock(_mutex);
  _trafficFails = fail;
}

void FakeTunnelService::count(qint64 received, qint64 sent) {
  std::lock_guard lock(_mutex);
  if (!_tunnel) return;
  _rx += received;
  _tx += sent;
}

std::string FakeTunnelService::state() const {
  std::lock_guard lock(_mutex);
  return _state;
}

bool FakeTunnelService::blocking() const {
  std::lock_guard lock(_mutex);
  return _blocking;
}

// Leaves _error and _blocking to the callers, which differ: a stop request clears both, a new
// start clears only the error, and a drop sets the error and keeps the filters.
void FakeTunnelService::stopLocked() {
  _tunnel.reset();
  _upAt.reset();
  _sinceMs.reset();
  _rx = _tx = 0;
  _state = "disconnected";
}

json FakeTunnelService::statusLocked() {
  // The watchdog's tick: a tunnel past its life is dropped, its filters stay.
  if (_tunnel && _tunnel->dropsAfter && _upAt &&
      Clock::current().monotonicNow() - *_upAt >= *_tunnel->dropsAfter) {
    stopLocked();
    _error = "dropped";
  }
  // The other members appear only when they apply, so a drop with the filters on reads as state
  // "disconnected", error "dropped" and blocking true.
  json status = {{"state", _state}};
  if (_state == "connected" && _sinceMs) status["since"] = *_sinceMs;
  if (!_error.empty()) status["error"] = _error;
  if (_blocking) status["blocking"] = true;
  return status;
}

FakePipeServer::Reply FakeTunnelService::answer(const std::string& line) {
  // Parsing without exceptions turns a malformed line into a non-object, which is logged as an
  // empty method and answered with "unknown method".
  const json request = json::parse(line, nullptr, false);
  const std::string method = request.is_object() ? request.value("method", std::string()) : std::string();
  std::unique_lock lock(_mutex);
  _methods.push_back(method);
  if (method == "status" && _gate) {
    _gatedWaiting = true;
    FakePipeServer::wake();
    // The wait gives up the mutex, so the test can still read the state and call releaseStatus.
    _released.wait(lock, [this] { return !_gate; });
  }
  if (method == "status") return reply(request, statusLocked());
  if (method == "version") return reply(request, {{"version", "2.5.0"}});
  if (method == "note") return reply(request, {{"ok", true}});
  if (method == "traffic" && _trafficFails) return reply(request, {{"error", "traffic: adapter gone"}});
  if (method == "traffic") return reply(request, {{"rx", _rx}, {"tx", _tx}});
  if (method == "stop") {
    stopLocked();
    _error.clear();
    _blocking = false;  // a stop request releases the filters
    return reply(request, {{"ok", true}});
  }
  if (method == "firewall") {
    // An absent member keeps the present setting. Only the setting changes here; _blocking turns
    // true at a later successful start.
    _killSwitch = request.value("killSwitch", _killSwitch);
    return reply(request, {{"blocking", _blocking}, {"killSwitch", _killSwitch}, {"lan", false}});
  }
  if (method != "start" && method != "startAwg") return reply(request, {{"error", "unknown method"}});

  _startRequests.push_back(request);
  _killSwitch = request.value("killSwitch", _killSwitch);
  const Start start = _nextStart < _script.size() ? _script[_nextStart] : Start::ok();
  ++_nextStart;
  stopLocked();  // a running tunnel is replaced; the filters stay
  _error.clear();
  switch (start.outcome) {
    case Start::Outcome::ok: {
      _state = "connected";
      _tunnel = start;
      _upAt = Clock::current().monotonicNow();
      _sinceMs = Clock::current().now().toMSecsSinceEpoch();
      json answer = {{"ok", true}};
      // The tunnel counts as up even when the filters failed; _blocking is then left as it was.
      if (start.killSwitchError)
        answer["killSwitchError"] = *start.killSwitchError;
      else if (_killSwitch)
        _blocking = true;
      return reply(request, answer);
    }
    case Start::Outcome::error:
      _error = "start";
      return reply(request, {{"error", startFailure}});
    case Start::Outcome::staysConnecting:
      _state = "connecting";
      return reply(request, {{"ok", true}});
    case Start::Outcome::upUnanswered: {
      // The state changes before the client has any answer, so a client that gives up finds a
      // running tunnel when it next asks for the status.
      _state = "connected";
      _tunnel = start;
      _upAt = Clock::current().monotonicNow();
      _sinceMs = Clock::current().now().toMSecsSinceEpoch();
      ++_held;
      FakePipeServer::Reply late = reply(request, {{"ok", true}});
      late.hold = true;
      return late;
    }
    case Start::Outcome::neverAnswered: {
      _state = "connecting";
      ++_held;
      FakePipeServer::Reply late = reply(request, {{"ok", true}});
      late.hold = true;
      return late;
    }
  }
  return reply(request, {{"error", "unreachable"}});
}

}  // namespace zelmor::testing
