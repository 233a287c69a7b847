// `brenvik` as the crash tests build it: each pipe connection's thread recurses without end, so its
// stack overflows as soon as a client connects. Only this test program sets the hook; the shipped
// `brenvik` cannot be made to do it. The tests run it as the service and as `brenvik run`.
#include <cstddef>
#include <iostream>
#include <string>
#include <vector>

#include "service/modes/command_line.h"
#include "service/pipe/pipe_server.h"

namespace {

// Never set: it only keeps the compiler from proving the recursion endless.
volatile bool stopRecursion = false;
volatile std::size_t reached = 0;

[[gnu::noinline]] std::size_t recurse(std::size_t depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (stopRecursion) return depth;
  return recurse(depth + 1) + static_cast<std::size_t>(frame[0]);
}

void overflowTheStack() {
  reached = recurse(0);
}

}  // namespace

int main(int argc, char** argv) {
  brenvik::PipeServer::setConnectionHookForTesting(overflowTheStack);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return brenvik::runCommandLine(args, std::cout, std::cerr);
}
