/*
 * Runs the program's console mode as a child process, talks to it over its socket and ends it with
 * a signal, then checks the exit code, the socket file and the log. The parameterised test pairs
 * each signal with the word the log uses for it, and a second fixture covers a path already in
 * use. The child takes the path from the environment, so the variable is set before it starts.
 */
#include "service/modes/console.h"

#include <algorithm>
#include <csignal>
#include <filesystem>

#include "tests/service/server_test_support.h"
#include "tests/service/service_test_env.h"
#include "tests/service/spawned_child.h"
#include "tests/support/child_process.h"

namespace brenvik {
namespace {

class ConsoleTest : public testing::ServiceTestEnv,
                    public ::testing::WithParamInterface<std::pair<int, std::string>> {};

// `brenvik run` as a real process: it answers on its socket and ends cleanly on either signal.
TEST_P(ConsoleTest, RunServesUntilSignalledThenClosesCleanly) {
  const auto& [signalNumber, name] = GetParam();
  const std::string path = root() + "/ZelmorTunnel";
  setenv("ZELMOR_PIPE", path.c_str(), 1);
  testing::SpawnedChild service(BRENVIK_PATH, {"run"});
  // Reading this line first holds the client back until the service listens.
  EXPECT_EQ(service.readLine(), "ZelmorTunnel 2.5.0 listening on " + path + " (Ctrl+C to stop)");
  {
    testing::PipeTestClient client(path);
    EXPECT_EQ(client.ask(R"({"id":5,"method":"version"})"), R"({"id":5,"version":"2.5.0"})");
    EXPECT_EQ(client.ask(R"({"id":6,"method":"status"})"), R"({"id":6,"state":"disconnected"})");
    // A start without a tunnel configuration fails plainly and leaves the service serving.
    EXPECT_EQ(client.ask(R"({"id":7,"method":"startAwg"})"), R"({"error":"awg: no endpoint","id":7})");
    // The signal goes out while the client is still connected, so the end of its stream shows that
    // the service closes open connections itself.
    service.kill(signalNumber);
    EXPECT_TRUE(client.atEnd()) << "the open connection ends with the service";
  }
  EXPECT_EQ(service.wait(), 0);
  unsetenv("ZELMOR_PIPE");
  EXPECT_FALSE(std::filesystem::exists(path));
  const auto log = logMessages();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front().rfind("════ CONSOLE 2.5.0 started: Linux ", 0), 0u) << log.front();
  EXPECT_NE(std::find(log.begin(), log.end(), "════ CONSOLE stopping (" + name + ")"), log.end());
}

INSTANTIATE_TEST_SUITE_P(Signals, ConsoleTest,
                         ::testing::Values(std::pair<int, std::string>{SIGTERM, "terminated"},
                                           std::pair<int, std::string>{SIGINT, "interrupt"}),
                         [](const ::testing::TestParamInfo<std::pair<int, std::string>>& info) {
                           // The word becomes part of the test's name, where only letters and
                           // digits fit.
                           return info.param.second;
                         });

class ConsoleErrorTest : public testing::ServiceTestEnv {};

TEST_F(ConsoleErrorTest, APathWhereAServiceListensIsAnError) {
  const std::string path = root() + "/ZelmorTunnel";
  // The listener lives until the test ends, so the child finds the path taken.
  auto other = PipeListener::listen(path, PipeAccess::current());
  ASSERT_TRUE(other.ok());
  setenv("ZELMOR_PIPE", path.c_str(), 1);
  const auto result = zelmor::testing::runChild(BRENVIK_PATH, {"run"});
  unsetenv("ZELMOR_PIPE");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "pipe: another service listens at " + path + "\n");
}

}  // namespace
}  // namespace brenvik
