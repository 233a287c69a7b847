#pragma once

#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "service/platform/proxy_engine.h"
#include "service/platform/sim/sim_network.h"

namespace brenvik::sim {

// What the simulated world makes of the engine, read from "xray-engine.json" of the machine's folder
// at each start (all members optional):
//   "fail":        the engine rejects the document with this text (it may hold several lines)
//   "hang":        true: start never returns
//   "exitCode":    the process ends with this code during start, writing nothing
//   "stderrBytes": a line of this many bytes goes to standard error before the answer
//   "stderr":      text the engine writes to standard error as it starts
//   "stdout":      text the engine writes to standard output itself as it starts, before the answer
//   "ignoreInput": true: close never returns, so the worker outlives its input
//   "traffic":     {"received": n, "sent": n} counted on the adapter once it is up, when the
//                  server it dials answers
//   "endpoints":   {"203.0.113.7:443": {"answers": false}, "*": {"answers": true}}: whether the
//                  server at an address answers; "*" covers the addresses not listed, and without
//                  it they answer
// The engine dials the server of its "exit" outbound (the first when none is tagged so), or, when
// that outbound's "sockopt" names a "dialerProxy", the server of the outbound it names (a double
// hop's entry); it records that server and whether it answers on its adapter.
struct SimEngineWorld {
  std::optional<std::string> fail;
  bool hang = false;
  std::optional<int> exitCode;
  std::size_t stderrBytes = 0;
  std::string stdoutText;
  std::string stderrText;
  bool ignoreInput = false;
  std::uint64_t received = 0;
  std::uint64_t sent = 0;
  std::map<std::string, bool> endpointAnswers;

  // Whether the server at `address` answers.
  bool answers(const std::string& address) const;

  static SimEngineWorld read(const std::string& dir);
};

// A stand-in engine: it validates the document as the engine would, makes the tun inbound's adapter
// in the simulated network, and hands its own errors, as entries of the document's "log.error" file,
// to the host's log writer.
// The "address:port" of the server that the document's engine dials first, or nothing when its
// outbounds name none.
std::optional<std::string> dialledServer(const nlohmann::json& document);

class SimProxyEngine final : public ProxyEngine {
public:
  explicit SimProxyEngine(std::string dir = {});
  ~SimProxyEngine() override;

  Status start(std::string_view document, LogWriter writeLog) override;
  void close() override;

private:
  Status bringUp(const nlohmann::json& document);
  void logError(const nlohmann::json& document, const std::string& text);

  SimNetwork _network;
  SimEngineWorld _world;
  LogWriter _writeLog;
  std::optional<Luid> _adapter;
};

}  // namespace brenvik::sim
