/*
 * Gathers the IP check's values from the controller and the stored answers, falling back to the
 * server's city and a fixed provider name when protected, and to a dash when not.
 */
#include "ui/desktop/dialogs/ip_check_facts.h"

#include "core/config/region.h"
#include "core/vpn/connection_controller.h"
#include "ui/desktop/connection_texts.h"
#include "ui/desktop/desktop_state.h"
#include "ui/desktop/live_exit.h"
#include "ui/widgets/country_name.h"

namespace zelmor {

IpCheckFacts IpCheckFacts::of(const ConnectionController& controller) {
  IpCheckFacts facts;
  facts.server = controller.activeServer() ? controller.activeServer()
                 : controller.selected()   ? controller.selected()
                                           : controller.suggested();
  // A tunnel without a known server counts as unprotected, which also guarantees that the branch
  // below can dereference the server.
  facts.protectedNow = tunnelUp(controller) && facts.server;
  facts.address = homeExitIp(controller);
  const std::optional<ConnectionInfo> home = Region::homeInfo();
  const QString none = QStringLiteral("—");
  if (facts.protectedNow) {
    const std::optional<ConnectionInfo>& exit = LiveExit::info();
    const std::optional<QString> place = exit ? exit->place() : std::nullopt;
    facts.location =
        place ? *place : facts.server->cityName() + QStringLiteral(", ") + countryName(facts.server->country);
    facts.provider = exit && exit->isp ? *exit->isp : QStringLiteral("Zelmor");
    // Set only when protected and the home answer is known; otherwise the field keeps its default.
    if (home) facts.realAddress = home->ip;
  } else {
    const std::optional<QString> place = home ? home->place() : std::nullopt;
    facts.location = place ? *place : none;
    facts.provider = home && home->isp ? *home->isp : none;
  }
  return facts;
}

}  // namespace zelmor
