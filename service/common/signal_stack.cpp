#include "service/common/signal_stack.h"

#include <algorithm>

namespace brenvik {

std::size_t SignalStack::size() {
  // SIGSTKSZ is the system's minimum, read at run time on newer systems.
  return std::max<std::size_t>(64 * 1024, static_cast<std::size_t>(SIGSTKSZ));
}

SignalStack::SignalStack() : _memory(new char[size()]) {
  stack_t stack{};
  stack.ss_sp = _memory.get();
  stack.ss_size = size();
  _installed = sigaltstack(&stack, &_previous) == 0;
}

SignalStack::~SignalStack() {
  // A stack disabled before is disabled again (its flags say so); one of the run time's own comes
  // back as it was.
  if (_installed) sigaltstack(&_previous, nullptr);
}

}  // namespace brenvik
