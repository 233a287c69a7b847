/*
 * Supplies the fixed server data that gallery views are drawn with. galleryServer builds the JSON
 * entries a caller stores in the preferences; loadServers then loads the server stores from there
 * and measures the servers through FixedPings.
 */
#include "tools/zelmor-gallery/gallery_world.h"

#include <QCoroTask>
#include <memory>

#include "core/servers/latency_probe.h"
#include "core/servers/server_catalog.h"
#include "core/servers/server_choice.h"
#include "core/servers/server_shortlist.h"

namespace zelmor::gallery {

nlohmann::ordered_json galleryServer(const char* host, const char* location, const char* country,
                                     int endpoints, std::optional<int> load) {
  nlohmann::ordered_json server{
      {"hostname", host},
      {"country", country},
      {"location", location},
      {"vless", {{"port", 443}, {"uuid", "u"}, {"sni", "s.example"}, {"publicKey", "k"}}}};
  // The flags are bits and can be combined: withHysteria | withAwg is 3 and adds both endpoints.
  if (endpoints & withHysteria) server["hysteria2"] = {{"port", 8443}, {"password", "p"}};
  if (endpoints & withAwg)
    server["awg"] = {{"port", 51820}, {"publicKey", "SyQaFOX8f+Rw179Dz19G/KLRSC220Z+9T96yYuJripE="}};
  // Tests whether a load was given, not its value, so a load of 0 is still written.
  if (load) server["load"] = *load;
  return server;
}

// Finishes without suspending and ignores port and timeout; a host without an entry gives nullopt,
// as one that does not answer.
QCoro::Task<std::optional<std::chrono::milliseconds>> FixedPings::connect(QString host, quint16,
                                                                          std::chrono::milliseconds) {
  const auto found = _pings.find(host);
  if (found == _pings.end()) co_return std::nullopt;
  co_return std::chrono::milliseconds(found->second);
}

// The preferences must hold the list before this call. The fixed connector goes in after the
// probe's reset and before measuring, so no real connection is tried, and waitFor blocks until the
// latencies are there for the views made next.
void loadServers(std::map<QString, int> pings) {
  ServerCatalog::resetForTesting();
  ServerCatalog::load();
  ServerShortlist::resetForTesting();
  ServerShortlist::load();
  ServerChoice::resetForTesting();
  ServerChoice::load();
  LatencyProbe::resetForTesting();
  LatencyProbe::setConnectorForTesting(std::make_shared<FixedPings>(std::move(pings)));
  QCoro::waitFor(LatencyProbe::measure(ServerCatalog::servers()));
}

}  // namespace zelmor::gallery
