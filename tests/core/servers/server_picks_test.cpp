/*
 * Checks how a server is chosen from latencies, loads, recent failures and the city currently
 * held. Each row of plain candidates is turned by picks() into servers plus a latency lookup, and
 * host() turns the chosen server back into a name to compare. The plain fastest() looks at latency
 * alone, while fastestPick() starts from the lowest latency among servers that did not fail, may
 * swap a crowded one for a free one, and then weighs the result against the held city.
 */
#include "core/servers/server_picks.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace std::chrono_literals;
using zelmor::Server;
using zelmor::ServerPicks;
using zelmor::ServerPtr;

// A candidate: host, city, load (-1: none) and latency in ms (-1: none).
struct Candidate {
  const char* host;
  const char* location;
  int load;
  int ms;
};

// The picker over the candidates, in order.
ServerPicks picks(const std::vector<Candidate>& candidates, const std::vector<const char*>& failedHosts = {},
                  std::optional<QString> held = std::nullopt) {
  QSet<QString> failed;
  for (const char* failedHost : failedHosts)
    failed.insert(QString::fromLatin1(failedHost));
  std::vector<ServerPtr> servers;
  // Shared, because the lookup below holds on to the map after this function has returned.
  auto latencies = std::make_shared<std::map<QString, std::chrono::milliseconds>>();
  for (const Candidate& candidate : candidates) {
    auto server = std::make_shared<Server>();
    server->hostname = QString::fromLatin1(candidate.host);
    server->location = QString::fromLatin1(candidate.location);
    // A negative load leaves the field unset, which differs from load 0: an unknown load does not
    // count as free.
    if (candidate.load >= 0) server->load = candidate.load;
    // An unpinged candidate gets no entry, and the lookup then answers nullopt.
    if (candidate.ms >= 0) (*latencies)[server->hostname] = std::chrono::milliseconds(candidate.ms);
    servers.push_back(std::move(server));
  }
  const auto pingOf = [latencies](const Server& server) -> ServerPicks::Latency {
    const auto found = latencies->find(server.hostname);
    if (found == latencies->end()) return std::nullopt;
    return found->second;
  };
  return ServerPicks{std::move(servers), pingOf, std::move(failed), std::move(held)};
}

// Gives a null pick a printable name, so "no server" can stand in the tables; no candidate may be
// called "none".
QString host(const ServerPtr& server) {
  return server ? server->hostname : QStringLiteral("none");
}

// The candidates "b" and "c" tie at 40 ms and the earlier one wins; "d" has no latency and is
// passed over, and with no latency at all there is no pick.
TEST(ServerPicks, FastestIsTheLowestLatencyAndTheEarlierOnATie) {
  EXPECT_EQ(
      host(picks({{"a", "A", -1, 90}, {"b", "B", -1, 40}, {"c", "C", -1, 40}, {"d", "D", -1, -1}}).fastest()),
      QStringLiteral("b"));
  EXPECT_EQ(host(picks({{"a", "A", -1, -1}, {"b", "B", -1, -1}}).fastest()), QStringLiteral("none"));
  EXPECT_EQ(host(picks({}).fastest()), QStringLiteral("none"));
}

// Both margins are 30 ms. A free server may replace a crowded best of 40 ms up to and including 70
// ms, not at 71. A held city at 100 ms yields to 70 ms but stays against 71. Failed servers count
// only when every pinged one has failed.
TEST(ServerPicks, FastestPickStepsAroundFailuresCrowdsAndKeepsAHeldCity) {
  const std::vector<const char*> none;
  const struct {
    const char* name;
    std::vector<Candidate> candidates;
    std::vector<const char*> failed;
    std::optional<QString> held;
    const char* pick;
  } cases[] = {
      {"the lowest latency", {{"a", "A", 10, 80}, {"b", "B", 10, 60}, {"c", "C", 10, -1}}, none, {}, "b"},
      {"a tie keeps the earlier", {{"a", "A", 10, 60}, {"b", "B", 10, 60}}, none, {}, "a"},
      {"nothing pinged", {{"a", "A", 10, -1}}, none, {}, "none"},
      {"recent failures are left out", {{"a", "A", 10, 30}, {"b", "B", 10, 60}}, {"a"}, {}, "b"},
      {"every pinged server failed recently: still among them",
       {{"a", "A", 10, 50}, {"b", "B", 10, 30}, {"c", "C", 10, -1}},
       {"a", "b"},
       {},
       "b"},
      {"a crowded best gives way to a free server 30 ms slower",
       {{"crowded", "A", 80, 40}, {"free", "B", 49, 70}},
       none,
       {},
       "free"},
      {"but not to one 31 ms slower", {{"crowded", "A", 80, 40}, {"free", "B", 49, 71}}, none, {}, "crowded"},
      {"the fastest of the free ones within reach",
       {{"crowded", "A", 95, 40}, {"free1", "B", 10, 69}, {"free2", "C", 20, 55}, {"medium", "D", 50, 45}},
       none,
       {},
       "free2"},
      {"a medium server never stands in",
       {{"crowded", "A", 80, 40}, {"medium", "B", 79, 41}},
       none,
       {},
       "crowded"},
      {"a server without load is not free",
       {{"crowded", "A", 80, 40}, {"unknown", "B", -1, 41}},
       none,
       {},
       "crowded"},
      {"a failed free server does not stand in",
       {{"crowded", "A", 80, 40}, {"free", "B", 10, 50}},
       {"free"},
       {},
       "crowded"},
      {"the held city at 100 ms stays against 71 ms",
       {{"held", "H", 10, 100}, {"best", "B", 10, 71}},
       none,
       QStringLiteral("H"),
       "held"},
      {"and gives way to 70 ms",
       {{"held", "H", 10, 100}, {"best", "B", 10, 70}},
       none,
       QStringLiteral("H"),
       "best"},
      {"the held city is best itself",
       {{"best", "B", 10, 90}, {"held", "H", 10, 20}},
       none,
       QStringLiteral("H"),
       "held"},
      {"the held city's first pinged server",
       {{"h1", "H", 10, -1}, {"h2", "H", 10, 100}, {"h3", "H", 10, 90}, {"best", "B", 10, 71}},
       none,
       QStringLiteral("H"),
       "h2"},
      {"the held city unpinged",
       {{"held", "H", 10, -1}, {"best", "B", 10, 65}},
       none,
       QStringLiteral("H"),
       "best"},
      {"the held city failed recently",
       {{"held", "H", 10, 80}, {"best", "B", 10, 65}},
       {"held"},
       QStringLiteral("H"),
       "best"},
      // The held city is weighed against the stand-in's latency, not the crowded server's.
      {"the held city against the free stand-in",
       {{"held", "H", 10, 90}, {"crowded", "C", 90, 40}, {"free", "F", 10, 65}},
       none,
       QStringLiteral("H"),
       "held"},
  };
  // In the last row the free server at 65 ms first replaces the crowded one at 40. The held 90 ms
  // is then only 25 ms slower and stays; measured against 40 it would have lost by 50. In the "h2"
  // row the city is represented by its first pinged server, though "h3" is faster.
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const ServerPtr pick = picks(row.candidates, row.failed, row.held).fastestPick();
    EXPECT_EQ(host(pick), QString::fromLatin1(row.pick));
  }
}

}  // namespace
