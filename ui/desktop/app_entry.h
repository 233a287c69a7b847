#pragma once

namespace zelmor {

// The app library's entry point: the runner hands over its command line and gets the exit code.
int appMain(int argc, char** argv);

}  // namespace zelmor
