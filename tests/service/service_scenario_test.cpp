// The service as the machine runs it: installed into the simulated service manager, started by
// it, used by a client over the pipe and stopped by the manager.
#include <algorithm>
#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include "service/adapters.h"
#include "service/platform/sim/sim_network.h"
#include "service/platform/sim/sim_service_manager.h"
#include "tests/service/server_test_support.h"
#include "tests/service/service_test_env.h"
#include "tests/support/child_process.h"

namespace brenvik {
namespace {

using nlohmann::json;

// The test and the service it installs share the pipe under root() and the simulated machine in
// simDir(). The environment has to name both before the install command runs.
class ServiceScenarioTest : public testing::ServiceTestEnv {
protected:
  void SetUp() override {
    // The base comes first: it creates root(), from which simDir() and pipe() are built, and it
    // unsets ZELMOR_PIPE_GROUP, which would undo the assignment below.
    ServiceTestEnv::SetUp();
    std::filesystem::create_directories(simDir());
    setenv("ZELMOR_PIPE", pipe().c_str(), 1);
    // An existing group, so installing changes nothing in the machine's accounts.
    setenv("ZELMOR_PIPE_GROUP", "root", 1);
  }
  void TearDown() override {
    // A failed assertion can leave the service running, so it is stopped here, before the base
    // deletes its folders. When the query fails there is nothing to stop and the block is skipped.
    if (auto status = manager.query("ZelmorTunnel");
        status && status.value().state != ServiceState::Stopped) {
      // An interrogation is taken once the service serves; a stop before that would be refused.
      (void)manager.control("ZelmorTunnel", {4, 0});
      // The wait follows only an accepted stop; after a refused one there may be no end to wait
      // for.
      if (manager.control("ZelmorTunnel", {static_cast<std::uint32_t>(ServiceControl::Stop), 0}))
        (void)manager.waitUntilEnded("ZelmorTunnel");
    }
    unsetenv("ZELMOR_PIPE");
    unsetenv("ZELMOR_PIPE_GROUP");
    ServiceTestEnv::TearDown();
  }
  std::string pipe() const { return root() + "/ZelmorTunnel"; }
  json mirroredFilters() const {
    const std::string text = testing::readFileText(simDir() + "/filters.json");
    // An absent or empty file counts as no filters. json::parse would throw on the empty text.
    return text.empty() ? json::array() : json::parse(text)["filters"];
  }
  sim::SimServiceManager manager;
};

TEST_F(ServiceScenarioTest, InstalledServiceBlocksWithTheKillSwitchAndCleansUpWhenStopped) {
  const auto installed = zelmor::testing::runChild(BRENVIK_PATH, {"install"});
  ASSERT_EQ(installed.exitCode, 0) << installed.err;
  // Answered once the service serves.
  ASSERT_EQ(manager.control("ZelmorTunnel", {static_cast<std::uint32_t>(ServiceControl::Interrogate), 0})
                .value()
                .state,
            ServiceState::Running);

  sim::SimNetwork network(simDir());
  {
    // The client lives only in this block, so it is gone before the manager stops the service.
    testing::PipeTestClient client(pipe());
    EXPECT_EQ(json::parse(
                  client.ask(R"({"id":1,"method":"firewall","killSwitch":true,"lan":false})"))["killSwitch"],
              true);
    const std::string uapi = "private_key=" + std::string(64, 'e') + "\npublic_key=" + std::string(64, 'f') +
                             "\nendpoint=198.51.100.7:51820\nallowed_ip=0.0.0.0/0\n";
    const json start = {{"id", 2},     {"method", "startAwg"}, {"uapi", uapi}, {"addresses", {"10.8.0.2/32"}},
                        {"mtu", 1420}, {"dns", json::array()}};
    const json started = json::parse(client.ask(start.dump()));
    EXPECT_EQ(started["ok"], true) << started.dump();
    EXPECT_FALSE(started.contains("killSwitchError")) << started.dump();  // the manager gave the identity
    const json status = json::parse(client.ask(R"({"id":3,"method":"status"})"));
    EXPECT_EQ(status["state"], "connected");
    EXPECT_EQ(status["blocking"], true);
    // Reads the simulated machine's own file, so the blocking is confirmed apart from what the
    // service answers.
    EXPECT_FALSE(mirroredFilters().empty());
    EXPECT_TRUE(adapterLUID(network).has_value());
  }

  const auto stopping =
      manager.control("ZelmorTunnel", {static_cast<std::uint32_t>(ServiceControl::Stop), 0});
  ASSERT_TRUE(stopping);
  // The manager answers while the service is still cleaning up, so the checks of what is left must
  // follow waitUntilEnded().
  EXPECT_EQ(stopping.value().state, ServiceState::StopPending);
  ASSERT_TRUE(manager.waitUntilEnded("ZelmorTunnel"));
  EXPECT_EQ(manager.query("ZelmorTunnel").value().state, ServiceState::Stopped);

  EXPECT_FALSE(adapterLUID(network).has_value());
  // No interface may keep a host route to the endpoint named in the uapi text.
  for (const RouteRow& route : network.routes(Family::v4).value())
    EXPECT_NE(route.destination.toString(), "198.51.100.7/32");
  EXPECT_TRUE(mirroredFilters().empty());
  const auto lines = logMessages();
  const auto stoppingLine = std::find(lines.begin(), lines.end(), "════ SERVICE stopping (stop)");
  ASSERT_NE(stoppingLine, lines.end());
  // The search starts at the stopping line, so an equal message logged earlier would not satisfy
  // it.
  EXPECT_NE(std::find(stoppingLine, lines.end(), "kill switch down (service)"), lines.end());
}

}  // namespace
}  // namespace brenvik
