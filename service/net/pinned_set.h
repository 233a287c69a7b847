#pragma once

#include "service/common/ip_prefix.h"

namespace brenvik {

// The host routes that the service pinned to its VPN server, process-wide, so the network snapshot
// can mark them. Safe from any thread; each call holds the set's own lock only for itself.
bool pinnedHere(const IpPrefix& prefix);
void notePinned(const IpPrefix& prefix, bool pinned);

class PinnedSet {
public:
  static void resetForTesting();
};

}  // namespace brenvik
