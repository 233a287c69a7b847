#pragma once

#include <QtGlobal>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/core/desktop/fake_pipe_server.h"

namespace zelmor::testing {

// The tunnel service's far end for scenario tests: it plays the service's state machine
// ("disconnected", "connecting", "connected", the last error "start" or "dropped", the kill-switch
// filters) over a `FakePipeServer`, so the app's real pipe client talks to it. Each start request
// takes the next scripted outcome (past the script: ok). Times come from the current clock, which
// tests make a manual one; it is read, never moved, from the service's thread.
class FakeTunnelService {
public:
  struct Start {
    enum class Outcome {
      ok,               // the tunnel comes up
      error,            // the starter fails: {"error": ...}, then (disconnected, "start")
      staysConnecting,  // answered, but the state stays "connecting"
      neverAnswered,    // the request is held: no answer until the client gives up
      upUnanswered,     // the tunnel comes up, but the request is held like `neverAnswered`
    };
    Outcome outcome = Outcome::ok;
    // Whether the server answers, so that traffic goes through the tunnel.
    bool carries = true;
    // The watchdog finds the tunnel dead this long after it came up: (disconnected, "dropped").
    std::optional<std::chrono::milliseconds> dropsAfter;
    // Answered beside "ok" when set: the filters could not be put in force.
    std::optional<std::string> killSwitchError;
    // Traffic goes through only once the tunnel has been up this long.
    std::chrono::milliseconds carriesAfter{0};

    static Start ok() { return {}; }
    static Start silent() { return {Outcome::ok, false, {}, {}}; }
    static Start error() { return {Outcome::error, false, {}, {}}; }
    static Start staysConnecting() { return {Outcome::staysConnecting, false, {}, {}}; }
    static Start neverAnswered() { return {Outcome::neverAnswered, false, {}, {}}; }
    static Start upUnanswered() { return {Outcome::upUnanswered, false, {}, {}}; }
    static Start dropsLater(std::chrono::milliseconds after) { return {Outcome::ok, true, after, {}}; }
    static Start slowToCarry(std::chrono::milliseconds after) { return {Outcome::ok, true, {}, {}, after}; }
    static Start withKillSwitchError(std::string text) { return {Outcome::ok, true, {}, std::move(text)}; }
  };

  explicit FakeTunnelService(std::string path);

  void script(std::vector<Start> starts);
  // The state before the app connects, as a service that was already running would have it.
  void preset(const std::string& state, std::optional<std::string> error = std::nullopt,
              bool blocking = false);

  // The methods asked for, in order, and the members of each start request.
  std::vector<std::string> methods() const;
  std::vector<nlohmann::json> startRequests() const;
  // Methods other than the poll's "status" and the log's "note".
  std::vector<std::string> calls() const;
  // Requests held right now: starts never answered (until their client goes) and a gated status.
  int held() const;
  // The next status request waits, unanswered, until `releaseStatus`.
  void gateStatus();
  bool statusGated() const;
  void releaseStatus();
  // The watchdog's drop, as the next status will tell it.
  void dropTunnel();
  // A tunnel is up and its server answers.
  bool carrying() const;
  // Bytes through the tunnel adapter, as "traffic" reports them.
  void count(qint64 received, qint64 sent);
  // While set, "traffic" answers with an error (the client then reads no bytes at all).
  void failTraffic(bool fail);
  std::string state() const;
  bool blocking() const;

  FakePipeServer& pipe() { return *_pipe; }

  static constexpr const char* startFailure = "xray: engine exited with code 23";

private:
  FakePipeServer::Reply answer(const std::string& line);
  nlohmann::json statusLocked();
  void stopLocked();

  mutable std::mutex _mutex;
  std::vector<Start> _script;
  std::size_t _nextStart = 0;
  std::vector<std::string> _methods;
  std::vector<nlohmann::json> _startRequests;
  std::string _state = "disconnected";
  std::string _error;
  std::optional<qint64> _sinceMs;
  std::optional<std::chrono::steady_clock::time_point> _upAt;
  std::optional<Start> _tunnel;
  bool _killSwitch = false;
  bool _blocking = false;
  qint64 _rx = 0;
  qint64 _tx = 0;
  bool _trafficFails = false;
  int _held = 0;
  bool _gate = false;
  bool _gatedWaiting = false;
  std::condition_variable _released;
  std::optional<FakePipeServer> _pipe;
};

}  // namespace zelmor::testing
