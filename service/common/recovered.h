#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace brenvik {

// What a crash left: its value (the exception's text) and the stack of the crashing task.
struct CrashReport {
  std::string value;
  std::string stack;
};

// Describes the exception being handled; call it only inside a catch block. A Panic brings the
// stack of its throw; any other exception the stack of the task that caught it.
CrashReport describeCurrentException();

// Logs "PANIC in <label>: <value>" and the block "stack", the stack cut to `maxStackBytes`.
void logCrash(std::string_view label, const CrashReport& crash, std::size_t maxStackBytes = 1 << 20);

// Runs a background task so that a crash ends only that task: it is logged with the label and
// the process goes on.
void recovered(std::string_view label, const std::function<void()>& task);

// Starts `task` on a thread of its own (with its own signal stack) under recovered(label, ...).
std::thread startTask(std::string label, std::function<void()> task);

}  // namespace brenvik
