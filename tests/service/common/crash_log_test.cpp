/*
 * Crashes real child processes and reads what they leave in the crash log and on standard error.
 * The first tests use a helper program that dies at once; the stack tests start a server, wait
 * until it is ready and then connect, since the connection is what sets off the overflow. In both
 * groups a report is looked for behind the start header, except in console mode, where standard
 * error holds the report alone.
 */
#include "service/common/crash_log.h"

#include <csignal>
#include <filesystem>
#include <regex>

#include "service/platform/pipe_socket.h"
#include "tests/service/installed_service_env.h"
#include "tests/service/service_test_env.h"
#include "tests/service/spawned_child.h"
#include "tests/support/child_process.h"

namespace brenvik {
namespace {

namespace fs = std::filesystem;
using zelmor::testing::runChild;

class CrashLogTest : public testing::ServiceTestEnv {};

// The header begins with a newline, which sets it apart from the text of an earlier run. The time
// carries either `Z` or an offset such as `+02:00`.
const std::regex kHeader(
    R"(\n=== \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d) service 2\.5\.0 started \(pid (\d+)\)\n)");

// The frames of a report after an overflow: the endless recursion fills the whole trace.
void expectOverflowedStack(const std::string& report) {
  // Counts frames by the program's name with an opening bracket behind it. Each search starts one
  // past the last hit, so no hit is counted twice.
  std::size_t frames = 0;
  for (std::size_t at = report.find("brenvik_overflowing("); at != std::string::npos;
       at = report.find("brenvik_overflowing(", at + 1))
    ++frames;
  EXPECT_GE(frames, 100u) << report;
}

TEST_F(CrashLogTest, AnUncaughtExceptionIsReportedAfterTheStartHeader) {
  const auto result = runChild(BRENVIK_TEST_HELPER_PATH, {"crash-uncaught"});
  EXPECT_EQ(result.exitCode, -1);  // ended by a signal
  const std::string crash = logText("crash.log");
  std::smatch header;
  ASSERT_TRUE(std::regex_search(crash, header, kHeader)) << crash;
  // The log is new here, so the header must be its very first text. That is also why its length
  // alone is enough to cut it off below.
  EXPECT_EQ(header.position(0), 0);
  const std::string report = crash.substr(static_cast<std::size_t>(header.length(0)));
  // `rfind` with position 0 can match only at the start, so this tests that the report begins with
  // the text.
  EXPECT_EQ(report.rfind("fatal: uncaught exception: boom in a thread\n", 0), 0u) << report;
  EXPECT_NE(report.find(" 0# "), std::string::npos);
  // The same report also goes to standard error, and only once.
  EXPECT_NE(result.err.find("fatal: uncaught exception: boom in a thread"), std::string::npos);
  // The process still ends by a signal after the exception was reported. A handler that reported
  // that signal too would leave a second report here.
  EXPECT_EQ(result.err.find("fatal: signal"), std::string::npos);
}

TEST_F(CrashLogTest, AFatalSignalIsReported) {
  const auto result = runChild(BRENVIK_TEST_HELPER_PATH, {"crash-signal"});
  EXPECT_EQ(result.exitCode, -1);
  const std::string crash = logText("crash.log");
  ASSERT_TRUE(std::regex_search(crash, kHeader)) << crash;
  EXPECT_NE(crash.find("fatal: signal 11\n"), std::string::npos) << crash;
  EXPECT_NE(result.err.find("fatal: signal 11"), std::string::npos);
}

TEST_F(CrashLogTest, EachStartAppendsAHeaderAndAnOversizedLogIsRotatedFirst) {
  fs::create_directories(logFolder());
  // At 5 MiB the old log is over the rotation limit. The first child moves it away and starts a
  // new file; the second finds a small file and appends to it.
  testing::writeFileText(logFolder() + "/crash.log", std::string(5 * 1024 * 1024, 'c'));
  runChild(BRENVIK_TEST_HELPER_PATH, {"crash-signal"});
  runChild(BRENVIK_TEST_HELPER_PATH, {"crash-signal"});
  // The exact size shows that no header was added before the move, and that the second start did
  // not rotate again and replace this file.
  EXPECT_EQ(fs::file_size(logFolder() + "/crash.log.1"), 5u * 1024 * 1024);
  const std::string crash = logText("crash.log");
  const auto headers =
      std::distance(std::sregex_iterator(crash.begin(), crash.end(), kHeader), std::sregex_iterator());
  EXPECT_EQ(headers, 2);
}

// A pipe thread that overflows its stack, in the program's two modes that serve the pipe. Its own
// signal stack lets the fatal report run where its overflowed stack could not.
class StackOverflowTest : public testing::InstalledServiceEnv {};

TEST_F(StackOverflowTest, AsTheServiceThePipeThreadsReportGoesToTheCrashLog) {
  ServiceConfig config;
  config.name = "ZelmorTunnel";
  config.displayName = "Zelmor VPN";
  config.commandLine = BRENVIK_OVERFLOWING_PATH;
  ASSERT_TRUE(manager.create(config));  // without recovery actions, so the crashed service stays down
  ASSERT_TRUE(manager.start("ZelmorTunnel"));
  // The service has to be up before the client comes, so that the crash is tied to the connection
  // and not to the start.
  ASSERT_EQ(control(ServiceControl::Interrogate).value().state, ServiceState::Running);
  {
    auto client = connectPipe(pipe());
    ASSERT_TRUE(client.ok()) << client.error().message();
    ASSERT_TRUE(manager.waitUntilEnded("ZelmorTunnel"));
  }
  const auto status = manager.query("ZelmorTunnel").value();
  EXPECT_EQ(status.state, ServiceState::Stopped);
  EXPECT_EQ(status.win32ExitCode, 1067U);  // the process terminated unexpectedly

  const std::string crash = logText("crash.log");
  std::smatch header;
  ASSERT_TRUE(std::regex_search(crash, header, kHeader)) << crash;
  // The position is added because, unlike in the helper's test, the header is not required to be
  // at the very start.
  const std::string report = crash.substr(static_cast<std::size_t>(header.position(0) + header.length(0)));
  EXPECT_EQ(report.rfind("fatal: signal 11\n", 0), 0u) << report;
  expectOverflowedStack(report);
  EXPECT_NE(logText().find("pipe: app connected"), std::string::npos) << "it was the pipe's thread";
}

TEST_F(StackOverflowTest, InTheConsoleThePipeThreadsReportReachesStandardError) {
  const std::string errors = root() + "/stderr.txt";
  // After `-c` and the script, the shell takes the next arguments as `$0` and `$1`, so the paths
  // need no quoting inside the script. `exec` replaces the shell, so `wait` sees the program's own
  // signal and not an exit code of the shell.
  testing::SpawnedChild service("/bin/sh",
                                {"-c", "exec \"$0\" run 2>\"$1\"", BRENVIK_OVERFLOWING_PATH, errors});
  // This line is printed once the pipe is listening; connecting earlier could fail.
  ASSERT_NE(service.readLine().find(" listening on "), std::string::npos);
  auto client = connectPipe(pipe());
  ASSERT_TRUE(client.ok()) << client.error().message();
  EXPECT_EQ(service.wait(), -SIGSEGV);
  const std::string report = testing::readFileText(errors);
  EXPECT_EQ(report.rfind("fatal: signal 11\n", 0), 0u) << report;
  expectOverflowedStack(report);
  EXPECT_FALSE(fs::exists(logFolder() + "/crash.log")) << "the console mode has no crash log";
}

}  // namespace
}  // namespace brenvik
