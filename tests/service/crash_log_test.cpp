/*
 * Checks what a crashing process leaves in crash.log: a header for its start, then the fatal
 * report, which also goes to standard error. The crash happens in a helper program run as a child,
 * so the test process survives to examine the exit code, the error output and the log.
 */
#include "service/crash_log.h"

#include <csignal>
#include <filesystem>
#include <regex>

#include "tests/service/service_test_env.h"
#include "tests/support/child_process.h"

namespace brenvik {
namespace {

namespace fs = std::filesystem;
using zelmor::testing::runChild;

class CrashLogTest : public testing::ServiceTestEnv {};

// Includes the line breaks around the header, so the length of a match is also the offset of the
// text after it.
const std::regex kHeader(
    R"(\n=== \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d) service 2\.5\.0 started \(pid (\d+)\)\n)");

TEST_F(CrashLogTest, AnUncaughtExceptionIsReportedAfterTheStartHeader) {
  const auto result = runChild(BRENVIK_TEST_HELPER_PATH, {"crash-uncaught"});
  EXPECT_EQ(result.exitCode, -1);  // ended by a signal
  const std::string crash = logText("crash.log");
  std::smatch header;
  ASSERT_TRUE(std::regex_search(crash, header, kHeader)) << crash;
  // The log is new, so nothing may come before the header.
  EXPECT_EQ(header.position(0), 0);
  const std::string report = crash.substr(static_cast<std::size_t>(header.length(0)));
  EXPECT_EQ(report.rfind("fatal: uncaught exception: boom in a thread\n", 0), 0u) << report;
  EXPECT_NE(report.find(" 0# "), std::string::npos);
  // The same report also goes to standard error, and only once.
  EXPECT_NE(result.err.find("fatal: uncaught exception: boom in a thread"), std::string::npos);
  // The uncaught exception ends the process by a signal, which must not be reported as a second
  // crash.
  EXPECT_EQ(result.err.find("fatal: signal"), std::string::npos);
}

TEST_F(CrashLogTest, AFatalSignalIsReported) {
  const auto result = runChild(BRENVIK_TEST_HELPER_PATH, {"crash-signal"});
  EXPECT_EQ(result.exitCode, -1);
  const std::string crash = logText("crash.log");
  ASSERT_TRUE(std::regex_search(crash, kHeader)) << crash;
  // Signal 11 is SIGSEGV on Linux.
  EXPECT_NE(crash.find("fatal: signal 11\n"), std::string::npos) << crash;
  EXPECT_NE(result.err.find("fatal: signal 11"), std::string::npos);
}

TEST_F(CrashLogTest, EachStartAppendsAHeaderAndAnOversizedLogIsRotatedFirst) {
  fs::create_directories(logFolder());
  // At 5 MiB the log is due for rotation. The first child moves it to crash.log.1 and begins a new
  // one; the second finds that one short and appends, which makes two headers.
  testing::writeFileText(logFolder() + "/crash.log", std::string(5 * 1024 * 1024, 'c'));
  runChild(BRENVIK_TEST_HELPER_PATH, {"crash-signal"});
  runChild(BRENVIK_TEST_HELPER_PATH, {"crash-signal"});
  EXPECT_EQ(fs::file_size(logFolder() + "/crash.log.1"), 5u * 1024 * 1024);
  const std::string crash = logText("crash.log");
  const auto headers =
      std::distance(std::sregex_iterator(crash.begin(), crash.end(), kHeader), std::sregex_iterator());
  EXPECT_EQ(headers, 2);
}

}  // namespace
}  // namespace brenvik
