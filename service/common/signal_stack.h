#pragma once

#include <cstddef>
#include <memory>

#include <signal.h>

namespace brenvik {

// An alternate signal stack for the calling thread while the object lives. A thread that overflows
// its own stack can then still run the fatal-signal report (see crash_log.h) instead of dying
// silently. Each thread of the service that serves the pipe or a tunnel makes one first thing; the
// stack that was set before is put back when the object goes.
class SignalStack {
public:
  SignalStack();
  ~SignalStack();
  SignalStack(const SignalStack&) = delete;
  SignalStack& operator=(const SignalStack&) = delete;

  // Room for the report: its own frames and the unwinder's.
  static std::size_t size();

private:
  std::unique_ptr<char[]> _memory;
  stack_t _previous{};
  bool _installed = false;
};

}  // namespace brenvik
