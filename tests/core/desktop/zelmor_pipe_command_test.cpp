// The zelmor-pipe command, run as a real process against a fake service.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "tests/core/desktop/fake_pipe_server.h"
#include "tests/support/child_process.h"
#include "tests/support/scoped_env.h"

namespace {

using nlohmann::json;
using zelmor::testing::FakePipeServer;
using zelmor::testing::runChild;
using zelmor::testing::ScopedEnv;

// Gives each test its own pipe path and settings directory, passed to the command through
// environment variables. The optionals are there because the values are known only once SetUp has
// the directory; as members declared after it, they are destroyed before it.
class ZelmorPipeCommand : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    _path = _dir.filePath(QStringLiteral("pipe")).toStdString();
    _pipe.emplace("ZELMOR_PIPE", QByteArray::fromStdString(_path));
    _config.emplace("XDG_CONFIG_HOME", _dir.filePath(QStringLiteral("config")).toUtf8());
  }
  QTemporaryDir _dir;
  std::string _path;
  std::optional<ScopedEnv> _pipe;
  std::optional<ScopedEnv> _config;
};

// Plays the service. Each reply repeats the id of its request, and a method not listed here gets a
// reply with the id alone. For "firewall" the received switches are sent back, so the printed
// reply shows what the command asked for.
FakePipeServer::Reply answer(const std::string& request) {
  const json parsed = json::parse(request);
  const std::string method = parsed["method"];
  json reply = {{"id", parsed["id"]}};
  if (method == "version") reply["version"] = "2.5.0";
  if (method == "status") reply.update({{"state", "disconnected"}, {"error", "start"}});
  if (method == "traffic") reply.update({{"rx", 12}, {"tx", 34}});
  if (method == "logs") reply["files"] = {{"tunnel.log", "one\ntwo\n"}};
  if (method == "firewall")
    reply.update({{"blocking", false}, {"killSwitch", parsed["killSwitch"]}, {"lan", parsed["lan"]}});
  return FakePipeServer::line(reply.dump());
}

TEST_F(ZelmorPipeCommand, PrintsTheServicesAnswers) {
  // Has to exist before the first child starts and to outlive the last one, since every run
  // connects to it anew.
  const FakePipeServer server(_path, answer);
  const struct {
    const char* command;
    const char* out;
  } cases[] = {
      {"version", "2.5.0\n"},
      {"status", "disconnected (start)\n"},
      {"traffic", "rx 12 tx 34\n"},
      {"logs", "==> tunnel.log <==\none\ntwo\n"},
  };
  for (const auto& entry : cases) {
    const auto result = runChild(ZELMOR_PIPE_TOOL_PATH, {entry.command});
    EXPECT_EQ(result.exitCode, 0) << entry.command << ": " << result.err;
    EXPECT_EQ(result.out, entry.out) << entry.command;
  }
  // The user's default settings go out: kill switch off, LAN on.
  const auto firewall = runChild(ZELMOR_PIPE_TOOL_PATH, {"firewall"});
  ASSERT_EQ(firewall.exitCode, 0) << firewall.err;
  // Both sides are parsed first, so key order and spacing do not matter.
  EXPECT_EQ(json::parse(firewall.out),
            json::parse(R"({"blocking":false,"id":1,"killSwitch":false,"lan":true})"));
}

TEST_F(ZelmorPipeCommand, SaysSoWhenNoServiceAnswersAndShowsItsUsage) {
  // This test starts no server, so the pipe path leads nowhere and these commands must end with
  // code 1.
  for (const char* command : {"version", "status", "diag"}) {
    const auto result = runChild(ZELMOR_PIPE_TOOL_PATH, {command});
    EXPECT_EQ(result.exitCode, 1) << command;
    EXPECT_EQ(result.err, "zelmor-pipe: ZelmorTunnel is not answering\n") << command;
  }
  // An unknown command ends with 2 instead of 1, which lets a caller tell wrong usage from an
  // absent service.
  const auto usage = runChild(ZELMOR_PIPE_TOOL_PATH, {"restart"});
  EXPECT_EQ(usage.exitCode, 2);
  EXPECT_NE(usage.err.find("usage: zelmor-pipe"), std::string::npos);
}

}  // namespace
