#pragma once

#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "core/servers/server.h"

namespace zelmor {

// A picker over a server list, made for one decision and then dropped: the fastest server, and
// the fastest pick that steers clear of recent failures and crowded servers and keeps a held city
// unless another is clearly faster.
struct ServerPicks {
  using Latency = std::optional<std::chrono::milliseconds>;

  std::vector<ServerPtr> servers;                // the candidates, in list order
  std::function<Latency(const Server&)> pingOf;  // the measured latency, none without one
  QSet<QString> recentlyFailed;                  // host names
  std::optional<QString> heldLocation;           // the city of the fastest pick the user holds

  // The lowest latency among the servers that have one (the earlier on a tie); null without any.
  ServerPtr fastest() const;
  // The lowest-latency server among the pinged ones that did not fail recently (among all the
  // pinged ones when every one did); a free server at most 30 ms slower stands in for a crowded
  // one; the held city stays unless the pick needs at most 70 % of its latency. Null when no
  // server has a latency.
  ServerPtr fastestPick() const;

  static constexpr std::chrono::milliseconds crowdedSlack{30};

private:
  ServerPtr lowest(const std::vector<ServerPtr>& list) const;
};

}  // namespace zelmor
