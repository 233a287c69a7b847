#include "service/common/crash_log.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <exception>
#include <string>

#include <execinfo.h>
#include <unistd.h>

#include "service/common/clock.h"
#include "service/common/log.h"
#include "service/common/recovered.h"
#include "service/common/signal_stack.h"
#include "service/common/text_format.h"
#include "service/common/version.h"
#include "service/common/write_all.h"

namespace brenvik {

namespace {

std::atomic<int> crashLogFd{-1};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

void writeBoth(const char* data, std::size_t size) {
  const int targets[] = {STDERR_FILENO, crashLogFd.load()};
  for (const int fd : targets) {
    if (fd >= 0) writeAll(fd, std::string_view(data, size));
  }
}

void writeBoth(const std::string& text) {
  writeBoth(text.data(), text.size());
}

// Only async-signal-safe calls from here on: fixed texts, write and the preloaded backtrace.
void onFatalSignal(int signalNumber) {
  char message[64] = "fatal: signal ";
  std::size_t length = std::strlen(message);
  char digits[8];
  int count = 0;
  for (int value = signalNumber; value > 0 && count < 7; value /= 10)
    digits[count++] = static_cast<char>('0' + value % 10);
  while (count > 0)
    message[length++] = digits[--count];
  message[length++] = '\n';
  writeBoth(message, length);
  void* frames[128];
  const int depth = backtrace(frames, 128);
  const int targets[] = {STDERR_FILENO, crashLogFd.load()};
  for (const int fd : targets) {
    if (fd >= 0) backtrace_symbols_fd(frames, depth, fd);
  }
  std::signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

[[noreturn]] void onTerminate() {
  std::string report;
  if (std::current_exception()) {
    const CrashReport crash = describeCurrentException();
    report = "fatal: uncaught exception: " + crash.value + "\n" + crash.stack;
  } else {
    report = "fatal: terminate called without an exception\n";
  }
  writeBoth(report);
  // The report is written; the abort that follows must not write a second one.
  std::signal(SIGABRT, SIG_DFL);
  std::abort();
}

}  // namespace

void installFatalReport(int crashFd) {
  if (crashFd >= 0) crashLogFd.store(crashFd);
  // backtrace() loads its unwinder on first use; do that now, not inside a signal handler.
  void* warmUp[1];
  backtrace(warmUp, 1);
  // Stack overflows need a stack of their own to be reported on; the service's other threads make
  // theirs when they begin.
  static thread_local SignalStack callerStack;
  struct sigaction action {};
  action.sa_handler = onFatalSignal;
  action.sa_flags = SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (const int signalNumber : kFatalSignals)
    sigaction(signalNumber, &action, nullptr);
  std::set_terminate(onTerminate);
}

bool startCrashLog() {
  rotate(logPath("crash.log"));
  auto opened = openLogFile("crash.log");
  if (!opened) return false;
  const int fd = opened.value();
  const std::string header = fmt::format("\n=== {} service {} started (pid {})\n",
                                         rfc3339(serviceClock().wallNow()), kServiceVersion, getpid());
  if (writeAll(fd, header) != header.size()) {
    close(fd);
    return false;
  }
  installFatalReport(fd);
  return true;
}

}  // namespace brenvik
