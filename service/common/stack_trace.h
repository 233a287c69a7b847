#pragma once

#include <cstddef>
#include <string>

namespace brenvik {

// The calling thread's stack, one frame a line (function, and file:line where known), leaving out
// the innermost `skip` frames besides this function's own. Cut to `maxBytes` at a line end.
std::string currentStack(std::size_t skip = 0, std::size_t maxBytes = 1 << 20);

}  // namespace brenvik
