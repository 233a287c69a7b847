#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace brenvik {

// Runs the program mode named by the first argument and returns the process exit code.
// `args` excludes the program name; output goes to the given streams so tests can read it.
int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace brenvik
