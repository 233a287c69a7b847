#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/platform/tcp_connector.h"
#include "core/servers/server.h"

namespace zelmor {

// A server's latency: the time of a TCP connect to its VLESS port, the better of two. The latest
// result per host is kept for the views, the server rotation and the reachability probe. Static
// members over one hidden instance; event-loop thread only.
class LatencyProbe {
public:
  using Latency = std::optional<std::chrono::milliseconds>;

  // One connect, and a second one when the first succeeded; the smaller time. Records nothing.
  static QCoro::Task<Latency> probe(ServerPtr server);
  // Probes every server at once and records each result under its host as it arrives; completes
  // when the slowest has ended.
  static QCoro::Task<> measure(std::vector<ServerPtr> servers);
  // host → the latest result; none for a probe that got no answer.
  static std::map<QString, Latency> results();
  // Whether the host has a result, also one of none.
  static bool isMeasured(const Server& server);

  static constexpr std::chrono::milliseconds connectTimeout{3000};
  static constexpr quint16 portWithoutVless = 8443;

  // Replaces the connector (nullptr: the Qt one again, made at next use).
  static void setConnectorForTesting(std::shared_ptr<TcpConnector> connector);
  static void resetForTesting();

private:
  static QCoro::Task<Latency> _connect(ServerPtr server);
};

}  // namespace zelmor
