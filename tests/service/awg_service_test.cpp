// The AmneziaWG tunnel end to end: `brenvik run` on the simulated machine, driven over its pipe.
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include "service/net/adapters.h"
#include "service/platform/sim/sim_network.h"
#include "tests/service/server_test_support.h"
#include "tests/service/service_test_env.h"
#include "tests/service/spawned_child.h"

namespace brenvik {
namespace {

using nlohmann::json;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// Adds nothing to ServiceTestEnv and only gives these tests their suite name.
class AwgServiceTest : public testing::ServiceTestEnv {};

// The service is a process of its own. The test sees its adapters and routes through a second
// SimNetwork on the same folder, and its replies through the pipe.
TEST_F(AwgServiceTest, StartAwgStatusAndStopThroughBrenvikRun) {
  std::filesystem::create_directories(simDir());
  const std::string privateKey(64, 'e');
  const std::string publicKey(64, 'f');
  const std::string uapi = "private_key=" + privateKey + "\njc=4\njmin=40\njmax=70\npublic_key=" + publicKey +
                           "\nendpoint=198.51.100.7:51820\nallowed_ip=0.0.0.0/0\n";
  const std::string path = root() + "/ZelmorTunnel";
  // Set before the child starts, since this variable tells the service where to open its pipe.
  setenv("ZELMOR_PIPE", path.c_str(), 1);
  testing::SpawnedChild service(BRENVIK_PATH, {"run"});
  // This line means that the pipe is open. A client that connected earlier would race the start.
  ASSERT_THAT(service.readLine(), HasSubstr("listening on " + path));
  sim::SimNetwork network(simDir());
  {
    testing::PipeTestClient client(path);
    const json start = {{"id", 1},     {"method", "startAwg"}, {"uapi", uapi}, {"addresses", {"10.8.0.2/32"}},
                        {"mtu", 1420}, {"dns", json::array()}};
    EXPECT_EQ(client.ask(start.dump()), R"({"id":1,"ok":true})");
    EXPECT_EQ(json::parse(client.ask(R"({"id":2,"method":"status"})"))["state"], "connected");

    const auto luid = adapterLUID(network);
    ASSERT_TRUE(luid.has_value());
    bool address = false;
    // The list covers all adapters, so the address has to match together with the tunnel's LUID.
    for (const UnicastAddress& entry : network.unicastAddresses(Family::v4).value())
      address = address || (entry.luid == *luid && entry.address.toString() == "10.8.0.2/32");
    EXPECT_TRUE(address);
    bool tunnelDefault = false;
    bool pinned = false;
    // The two routes depend on each other. The default route leads IPv4 traffic into the tunnel,
    // while the host route keeps the encrypted packets to the server on the real gateway; without
    // it they would be routed back into the tunnel that sends them.
    for (const RouteRow& route : network.routes(Family::v4).value()) {
      tunnelDefault = tunnelDefault || (route.luid == *luid && route.destination.toString() == "0.0.0.0/0");
      pinned = pinned || (route.destination.toString() == "198.51.100.7/32" &&
                          route.nextHop.toString() == "192.168.1.1");
    }
    EXPECT_TRUE(tunnelDefault);
    EXPECT_TRUE(pinned);
    std::vector<std::string> dns;
    for (const IpAddress& server : network.dnsServers(*luid).value())
      dns.push_back(server.toString());
    // The request carried an empty dns list, so these two are the service's defaults.
    EXPECT_EQ(dns, (std::vector<std::string>{"1.1.1.1", "8.8.8.8"}));
    const json diag = json::parse(client.ask(R"({"id":3,"method":"diag"})"));
    EXPECT_EQ(diag["tunnel"]["kind"], "awg");
    // The age is left open, as it depends on how long the steps above took.
    EXPECT_THAT(diag["tunnel"]["health"].get<std::string>(),
                ::testing::MatchesRegex("awg, handshake [0-9]+s ago, .*"));

    EXPECT_EQ(client.ask(R"({"id":4,"method":"stop"})"), R"({"id":4,"ok":true})");
    EXPECT_EQ(json::parse(client.ask(R"({"id":5,"method":"status"})"))["state"], "disconnected");
    EXPECT_FALSE(adapterLUID(network).has_value());
    for (const RouteRow& route : network.routes(Family::v4).value())
      EXPECT_NE(route.destination.toString(), "198.51.100.7/32");
  }
  service.kill(SIGTERM);
  // 0 means that SIGTERM led to an orderly exit. A death by signal gives a negative number, as
  // with SIGKILL in the next test.
  EXPECT_EQ(service.wait(), 0);
  // The variable belongs to the whole test process and would otherwise reach the tests that
  // follow.
  unsetenv("ZELMOR_PIPE");

  // Read only after the process has ended, so the lines of its shutdown are in the log.
  EXPECT_THAT(logMessages(), Contains("awg down"));
  const std::string text = logText();
  EXPECT_THAT(text, Not(HasSubstr(privateKey)));
  EXPECT_THAT(text, Not(HasSubstr(publicKey)));
}

// A run killed outright leaves the one thing that outlives its process, the host route it pinned to
// the server; the next run removes it before it serves.
TEST_F(AwgServiceTest, APinnedRouteThatAKilledRunLeftIsRemovedByTheNextStart) {
  std::filesystem::create_directories(simDir());
  const std::string uapi = "private_key=" + std::string(64, 'e') + "\npublic_key=" + std::string(64, 'f') +
                           "\nendpoint=198.51.100.7:51820\nallowed_ip=0.0.0.0/0\n";
  const std::string path = root() + "/ZelmorTunnel";
  setenv("ZELMOR_PIPE", path.c_str(), 1);
  sim::SimNetwork network(simDir());
  // Counts instead of answering yes or no, so a route pinned twice would fail the test too. Each
  // call reads the routes afresh.
  const auto pinnedRoutes = [&] {
    int count = 0;
    for (const RouteRow& route : network.routes(Family::v4).value())
      count += route.destination.toString() == "198.51.100.7/32" ? 1 : 0;
    return count;
  };
  const std::string leftOver = "left over from an earlier run: removed 1 pinned route(s)";
  {
    testing::SpawnedChild killed(BRENVIK_PATH, {"run"});
    ASSERT_THAT(killed.readLine(), HasSubstr("listening on " + path));
    testing::PipeTestClient client(path);
    // Without "mtu" and "dns" the request is still accepted.
    const json start = {{"id", 1}, {"method", "startAwg"}, {"uapi", uapi}, {"addresses", {"10.8.0.2/32"}}};
    ASSERT_EQ(client.ask(start.dump()), R"({"id":1,"ok":true})");
    ASSERT_EQ(pinnedRoutes(), 1);
    // SIGKILL cannot be caught, so none of the service's own cleanup runs.
    killed.kill(SIGKILL);
    EXPECT_EQ(killed.wait(), -SIGKILL);
  }
  EXPECT_FALSE(adapterLUID(network).has_value()) << "the adapter went with the process";
  EXPECT_EQ(pinnedRoutes(), 1) << "the pinned route did not";

  {
    testing::SpawnedChild again(BRENVIK_PATH, {"run"});
    ASSERT_THAT(again.readLine(), HasSubstr("listening on " + path));
    // Checked right after the listening line: the removal has to be finished before clients are
    // let in.
    EXPECT_EQ(pinnedRoutes(), 0);
    EXPECT_THAT(logMessages(), Contains(leftOver));
    again.kill(SIGTERM);
    EXPECT_EQ(again.wait(), 0);
  }
  {
    // Nothing is left after a clean stop, so the next start says nothing.
    testing::SpawnedChild third(BRENVIK_PATH, {"run"});
    ASSERT_THAT(third.readLine(), HasSubstr("listening on " + path));
    // This run pinned nothing and follows a clean stop, so it has nothing to report.
    third.kill(SIGTERM);
    EXPECT_EQ(third.wait(), 0);
  }
  unsetenv("ZELMOR_PIPE");
  const auto lines = logMessages();
  // The log holds all three runs, so exactly one match means that the second start reported the
  // removal and the third stayed silent.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), leftOver), 1);
}

}  // namespace
}  // namespace brenvik
