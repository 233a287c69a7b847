#pragma once

#include <string>
#include <vector>

namespace zelmor::testing {

struct ChildResult {
  int exitCode = -1;  // -1 when the child did not exit normally
  std::string out;
  std::string err;
};

// Runs a program by absolute path with an argument list (no shell), feeds it `input` on
// standard input and collects both output streams until it exits.
ChildResult runChild(const std::string& program, const std::vector<std::string>& args,
                     const std::string& input = {});

}  // namespace zelmor::testing
