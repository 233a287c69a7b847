/*
 * Turns an exception that escapes a task into log lines: the thread body calls recovered(), which
 * hands what it catches through describeCurrentException() to logCrash().
 */
#include "service/common/recovered.h"

#include <exception>

#include "service/common/log.h"
#include "service/common/panic.h"
#include "service/common/signal_stack.h"
#include "service/common/stack_trace.h"

namespace brenvik {

CrashReport describeCurrentException() {
  CrashReport report;
  try {
    // Rethrows the exception in flight so that the handlers can sort it by type; Panic comes first
    // because it is also a std::exception.
    throw;
  } catch (const Panic& crash) {
    report.value = crash.what();
    report.stack = crash.stack();
  } catch (const std::exception& crash) {
    report.value = crash.what();
    report.stack = currentStack(1);
  } catch (...) {
    report.value = "unknown exception";
    report.stack = currentStack(1);
  }
  return report;
}

void logCrash(std::string_view label, const CrashReport& crash, std::size_t maxStackBytes) {
  logf("PANIC in {}: {}", label, crash.value);
  std::string_view stack = crash.stack;
  if (stack.size() > maxStackBytes) {
    stack = stack.substr(0, maxStackBytes);
    // Drops the partial last line, unless the cut text holds no newline at all.
    if (const std::size_t lastLine = stack.rfind('\n'); lastLine != std::string_view::npos) {
      stack = stack.substr(0, lastLine + 1);
    }
  }
  logBlock("stack", stack);
}

void recovered(std::string_view label, const std::function<void()>& task) {
  try {
    task();
  } catch (...) {
    logCrash(label, describeCurrentException());
  }
}

std::thread startTask(std::string label, std::function<void()> task) {
  return std::thread([label = std::move(label), task = std::move(task)] {
    // Lives until recovered() has returned, so it covers the crash logging too.
    const SignalStack signalStack;
    recovered(label, task);
  });
}

}  // namespace brenvik
