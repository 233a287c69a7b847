/*
 * Times TCP connects to servers and keeps the latest result per host in one process-wide state.
 * `probe` only returns its figure; `measure` runs probes through `probeAndRecord`, which writes
 * the map that `results` and `isMeasured` read.
 */
#include "core/servers/latency_probe.h"

#include "core/platform/qt_tcp_connector.h"

namespace zelmor {

namespace {

struct State {
  std::map<QString, LatencyProbe::Latency> results;
  std::shared_ptr<TcpConnector> connector;
};

State& state() {
  static State instance;
  return instance;
}

std::shared_ptr<TcpConnector> connector() {
  std::shared_ptr<TcpConnector>& installed = state().connector;
  if (!installed) installed = std::make_shared<QtTcpConnector>();
  return installed;
}

// The server is taken by value, so the coroutine holds its own share across the await.
QCoro::Task<> probeAndRecord(ServerPtr server) {
  const LatencyProbe::Latency latency = co_await LatencyProbe::probe(server);
  state().results[server->hostname] = latency;
}

}  // namespace

QCoro::Task<LatencyProbe::Latency> LatencyProbe::probe(ServerPtr server) {
  const Latency first = co_await _connect(server);
  // A silent host costs one timeout, not two. Otherwise 80 ms then 55 ms gives 55, and a failed
  // second connect leaves 80.
  if (!first) co_return std::nullopt;
  const Latency second = co_await _connect(server);
  co_return second&&* second < *first ? second : first;
}

QCoro::Task<LatencyProbe::Latency> LatencyProbe::_connect(ServerPtr server) {
  const int port = server->vless ? server->vless->port : portWithoutVless;
  // A port that no socket can have gives no answer rather than a connect to a wrapped number.
  if (port < 1 || port > 65535) co_return std::nullopt;
  // A share of its own keeps the connector alive during the await, even if another one is
  // installed meanwhile.
  const std::shared_ptr<TcpConnector> tcp = connector();
  co_return co_await tcp->connect(server->hostname, static_cast<quint16>(port), connectTimeout);
}

QCoro::Task<> LatencyProbe::measure(std::vector<ServerPtr> servers) {
  // Tasks start as they are made: every probe runs at once.
  std::vector<QCoro::Task<>> probes;
  probes.reserve(servers.size());
  for (ServerPtr& server : servers)
    probes.push_back(probeAndRecord(std::move(server)));
  // The probes already run, so awaiting them in turn takes only as long as the slowest.
  for (QCoro::Task<>& running : probes)
    co_await std::move(running);
}

std::map<QString, LatencyProbe::Latency> LatencyProbe::results() {
  return state().results;
}

bool LatencyProbe::isMeasured(const Server& server) {
  return state().results.contains(server.hostname);
}

void LatencyProbe::setConnectorForTesting(std::shared_ptr<TcpConnector> connector) {
  state().connector = std::move(connector);
}

void LatencyProbe::resetForTesting() {
  state() = State{};
}

}  // namespace zelmor
