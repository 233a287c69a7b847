/*
 * Captures the stack while the exception is being constructed, before unwinding discards the
 * throwing frames.
 */
#include "service/common/panic.h"

#include "service/common/stack_trace.h"

namespace brenvik {

Panic::Panic(const std::string& message) : std::runtime_error(message), _stack(currentStack(1)) {}

void panic(const std::string& message) {
  throw Panic(message);
}

}  // namespace brenvik
