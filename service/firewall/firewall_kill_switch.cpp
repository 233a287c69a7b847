/*
 * Adapts the session from firewall::enable to the KillSwitchSession interface. Destroying the
 * returned object closes the filters too, through Session's destructor.
 */
#include "service/firewall/firewall_kill_switch.h"

#include <utility>

#include "service/firewall/blocker.h"

namespace brenvik::firewall {

namespace {

class FirewallSession final : public KillSwitchSession {
public:
  explicit FirewallSession(Session session) : _session(std::move(session)) {}
  void close() override { _session.close(); }

private:
  Session _session;
};

}  // namespace

Result<std::unique_ptr<KillSwitchSession>> FirewallKillSwitch::enable(Luid adapter, bool lan) {
  // The qualifier is needed: a bare enable would find this method, not the free function.
  auto session = firewall::enable(_platform, adapter, lan);
  if (!session) return session.error();
  return std::unique_ptr<KillSwitchSession>(std::make_unique<FirewallSession>(std::move(session).value()));
}

}  // namespace brenvik::firewall
