/*
 * Passes the arguments, without the program name, to runCommandLine() and exits with its code.
 */
#include <iostream>
#include <string>
#include <vector>

#include "service/modes/command_line.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return brenvik::runCommandLine(args, std::cout, std::cerr);
}
