/*
 * Clears the tunnel adapter first and the recorded pinned routes second; a failure with the
 * adapter is logged and does not keep the routes from being removed.
 */
#include "service/net/leftovers.h"

#include "service/common/log.h"
#include "service/common/text_format.h"
#include "service/net/adapters.h"
#include "service/net/pinned_record.h"

namespace brenvik {

void removeLeftovers(NetStack& stack, AdapterDriver& driver) {
  // An error and a removal are each logged; a plain false passes silently.
  const auto adapter = driver.removeLeftover(kTunnelAdapterName);
  if (!adapter) {
    logf("left over from an earlier run: adapter {} not removed: {}", quote(kTunnelAdapterName),
         adapter.error());
  } else if (adapter.value()) {
    logf("left over from an earlier run: removed the adapter {}", quote(kTunnelAdapterName));
  }
  if (const int routes = PinnedRecord::removeLeftovers(stack); routes > 0)
    logf("left over from an earlier run: removed {} pinned route(s)", routes);
}

}  // namespace brenvik
