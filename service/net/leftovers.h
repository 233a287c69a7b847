#pragma once

#include "service/platform/net_stack.h"
#include "service/platform/tunnel_adapter.h"

namespace brenvik {

// At the start of the service, once it owns the pipe (so no other run of it is serving): removes
// what an earlier run that did not end cleanly left behind, the pinned routes it recorded and a
// tunnel adapter nobody holds, and logs what it removed. The kill-switch filters need nothing here:
// they lived in that run's session, which ended with its process.
void removeLeftovers(NetStack& stack, AdapterDriver& driver);

}  // namespace brenvik
