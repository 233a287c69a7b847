/*
 * Reads the server catalogue, the latency results and the controller to answer what is chosen, and
 * carries out a new choice. Both choosing functions store the choice before they await the
 * controller's `pick`, and do nothing without a server.
 */
#include "ui/desktop/server_actions.h"

#include "core/servers/latency_probe.h"
#include "core/servers/server_catalog.h"
#include "core/vpn/connection_controller.h"

namespace zelmor {

std::optional<std::chrono::milliseconds> pingOf(const Server& server) {
  const auto results = LatencyProbe::results();
  const auto found = results.find(server.hostname);
  // The stored value is itself optional, so a missing entry and an entry without a latency both
  // give none.
  return found == results.end() ? std::nullopt : found->second;
}

ServerPicks picksFor(const ConnectionController&) {
  ServerPicks picks;
  picks.servers = ServerCatalog::servers();
  // Latencies are looked up at each call, while the server list is taken once here.
  picks.pingOf = [](const Server& server) { return pingOf(server); };
  picks.recentlyFailed = ServerCatalog::recentlyFailed();
  return picks;
}

ServerChoice currentChoice(const ConnectionController& controller) {
  ServerPtr server = controller.selected();
  if (!server && (controller.busy() || controller.status().state == TunnelState::connected))
    server = controller.activeServer();
  if (!server) server = controller.suggested();
  return ServerChoice::now(server ? std::optional<QString>(server->location) : std::nullopt);
}

QCoro::Task<> chooseCity(ConnectionController& controller, ServerPtr server) {
  if (!server) co_return;
  ServerChoice::store(CityChoice{server->location});
  // The move comes last because the location is read from `server` before it.
  co_await controller.pick(std::move(server));
}

QCoro::Task<> chooseFastest(ConnectionController& controller) {
  const ServerPtr fastest = picksFor(controller).fastestPick();
  if (!fastest) co_return;
  ServerChoice::store(FastestChoice{});
  ServerChoice::holdFastest(*fastest);
  co_await controller.pick(fastest);
}

}  // namespace zelmor
