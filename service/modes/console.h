#pragma once

#include <iosfwd>

#include "service/common/result.h"

namespace brenvik {

// `brenvik run`: the server in the foreground on the pipe path, until SIGINT or SIGTERM; then the
// tunnel stops, the kill switch goes and the socket is removed. The banner goes to `out`.
Status runConsole(std::ostream& out);

}  // namespace brenvik
