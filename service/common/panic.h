#pragma once

#include <stdexcept>
#include <string>

namespace brenvik {

// The exception that a broken invariant throws. It records the stack where it was thrown, so the
// crash line of the task that catches it shows where things went wrong rather than where it ended.
class Panic : public std::runtime_error {
public:
  explicit Panic(const std::string& message);
  const std::string& stack() const { return _stack; }

private:
  std::string _stack;
};

[[noreturn]] void panic(const std::string& message);

}  // namespace brenvik
