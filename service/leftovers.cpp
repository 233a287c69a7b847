/*
 * Clears what an earlier run left on the machine, first the tunnel adapter and then the pinned
 * routes. A failed adapter removal is only logged, so the routes are still tried.
 */
#include "service/leftovers.h"

#include "service/adapters.h"
#include "service/log.h"
#include "service/pinned_record.h"
#include "service/text_format.h"

namespace brenvik {

void removeLeftovers(NetStack& stack, AdapterDriver& driver) {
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
