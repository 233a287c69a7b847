#pragma once

namespace brenvik {

// Reports a crash that nothing caught (an exception that left a thread, a fatal signal) with its
// message and stack on standard error, and also into `crashFd` when that is not -1, then lets the
// process die as it would have.
void installFatalReport(int crashFd = -1);

// For the service mode: rotates "crash.log", opens it for appending, writes the start header
// "\n=== <time> service <version> started (pid <pid>)\n" and makes it a destination of the fatal
// report. False when the file cannot be opened (there is then no crash log).
bool startCrashLog();

}  // namespace brenvik
