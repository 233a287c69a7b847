/*
 * Checks that an exception or panic in a task is caught, logged as a PANIC line with a stack
 * block, and does not end the process. The tests run work through startTask or recovered, or give
 * logCrash a prepared report, and then read the log messages back.
 */
#include "service/common/recovered.h"

#include <stdexcept>

#include "service/common/log.h"
#include "service/common/panic.h"
#include "tests/service/service_test_env.h"

namespace brenvik {
namespace {

class RecoveredTest : public testing::ServiceTestEnv {
protected:
  // The lines of the "stack" block that follows the PANIC line.
  std::vector<std::string> stackLines() const {
    std::vector<std::string> lines;
    const auto messages = logMessages();
    bool inBlock = false;
    for (const auto& message : messages) {
      if (message == "\u2500\u2500 stack") {
        inBlock = true;
        continue;
      }
      if (!inBlock) continue;
      // The first message without the three-space indent ends the block, so later log lines are
      // not taken for frames.
      if (message.rfind("   ", 0) != 0) break;
      lines.push_back(message.substr(3));
    }
    return lines;
  }
};

// Kept out of line so that it has a stack frame of its own, whose name a test below looks for.
[[gnu::noinline]] void failDeepInside() {
  panic("index 3 out of range");
}

TEST_F(RecoveredTest, ACrashingTaskIsLoggedWithItsStackAndTheProcessGoesOn) {
  std::thread task = startTask("watch", [] { throw std::runtime_error("boom"); });
  // The crash is logged on the task's thread, so the join must come before the next log line for
  // that line to be last.
  task.join();
  logLine("still here");
  const auto messages = logMessages();
  ASSERT_GE(messages.size(), 4u);
  EXPECT_EQ(messages.front(), "PANIC in watch: boom");
  EXPECT_EQ(messages[1], "\u2500\u2500 stack");
  EXPECT_EQ(messages.back(), "still here");
  const auto stack = stackLines();
  ASSERT_GE(stack.size(), 2u);
  EXPECT_EQ(stack[0].substr(0, 4), " 0# ");
}

TEST_F(RecoveredTest, APanicShowsTheStackWhereItWasRaised) {
  recovered("snapshot", [] { failDeepInside(); });
  EXPECT_EQ(logMessages().front(), "PANIC in snapshot: index 3 out of range");
  std::string stack;
  for (const auto& line : stackLines())
    stack += line + "\n";
  EXPECT_NE(stack.find("failDeepInside"), std::string::npos) << stack;
}

TEST_F(RecoveredTest, ATaskThatEndsNormallyLogsNothing) {
  bool ran = false;
  recovered("pipe client", [&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_EQ(logText(), "");
}

TEST_F(RecoveredTest, AnythingThrownIsCaught) {
  // An int carries no message text, so the log can only say that the exception is unknown.
  recovered("xray worker stdout", [] { throw 42; });
  EXPECT_EQ(logMessages().front(), "PANIC in xray worker stdout: unknown exception");
}

TEST_F(RecoveredTest, TheStackCanBeCut) {
  CrashReport crash{"big", ""};
  // Frames 0 to 9 take 19 bytes each with their newline and the others 20, 1990 in all, so a limit
  // of 100 leaves room for five at most.
  for (int i = 0; i < 100; ++i)
    crash.stack += fmt::format("{:>2}# frame number {}\n", i, i);
  logCrash("start", crash, 100);
  const auto stack = stackLines();
  ASSERT_FALSE(stack.empty());
  std::size_t bytes = 0;
  for (const auto& line : stack)
    bytes += line.size() + 1;
  EXPECT_LE(bytes, 100u);
  EXPECT_EQ(stack.front(), " 0# frame number 0");
}

}  // namespace
}  // namespace brenvik
