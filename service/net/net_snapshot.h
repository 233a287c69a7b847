#pragma once

#include <string>

#include "service/platform/net_stack.h"

namespace brenvik {

// The multi-line network snapshot of the log and of "diag": the interfaces that are up, the
// default, tunnel and pinned routes of both families, the product's adapters and the internet
// path. A table that cannot be read gives an error line in place of its section; it never fails.
std::string netSnapshot(NetStack& stack);

}  // namespace brenvik
