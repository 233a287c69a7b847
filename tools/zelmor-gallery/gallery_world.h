#pragma once

#include <QString>
#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/platform/tcp_connector.h"

namespace zelmor::gallery {

// The endpoints a gallery server has beside its VLESS one, as flags.
inline constexpr int withHysteria = 1;
inline constexpr int withAwg = 2;

// One server of a gallery world's list, in the list's own form, with its load when given.
nlohmann::ordered_json galleryServer(const char* host, const char* location, const char* country,
                                     int endpoints = 0, std::optional<int> load = std::nullopt);

// Latencies without a network: a fixed time per host, answered at once; none for other hosts.
class FixedPings : public TcpConnector {
public:
  explicit FixedPings(std::map<QString, int> pings) : _pings(std::move(pings)) {}

  QCoro::Task<std::optional<std::chrono::milliseconds>> connect(QString host, quint16 port,
                                                                std::chrono::milliseconds timeout) override;

private:
  std::map<QString, int> _pings;
};

// Loads the server list, the shortlist and the choice from the preferences in force, then measures
// every server with fixed latencies (host → milliseconds; other hosts do not answer).
void loadServers(std::map<QString, int> pings);

}  // namespace zelmor::gallery
