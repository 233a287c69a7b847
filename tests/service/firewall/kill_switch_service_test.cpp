// The kill switch end to end: `brenvik run` on the simulated machine, its filters seen through the
// mirror that the simulated filtering platform keeps in the machine folder.
#include <csignal>
#include <filesystem>
#include <regex>
#include <string>

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include "service/platform/sim/sim_filter_engine.h"
#include "service/platform/sim/sim_token.h"
#include "tests/service/server_test_support.h"
#include "tests/service/service_test_env.h"
#include "tests/service/spawned_child.h"

namespace brenvik::testing {
namespace {

using nlohmann::json;

// The smallest proxy-engine document the service takes: a TUN inbound and one VLESS exit.
const char* const kDocument =
    R"({"inbounds":[{"tag":"tun","protocol":"tun","settings":{"name":"tun0","mtu":1500}}],
"outbounds":[{"tag":"exit","protocol":"vless","settings":{"vnext":[{"address":"127.0.0.1","port":443,
"users":[{"id":"kill-switch-test-user","encryption":"none","flow":"xtls-rprx-vision"}]}]},
"streamSettings":{"network":"raw","security":"reality","realitySettings":{"serverName":"www.example.com",
"publicKey":"KSTESTPUBLICKEY","fingerprint":"chrome","shortId":"0a1b"}}},
{"tag":"direct","protocol":"freedom"}]})";

// Runs the real program as a child process and talks to it over its pipe, so the tests see what a
// client sees. The filters live in the child, hence the reading of the mirror file in place of an
// engine object.
class KillSwitchServiceTest : public ServiceTestEnv {
protected:
  void SetUp() override {
    ServiceTestEnv::SetUp();
    std::filesystem::create_directories(simDir());
    // This must be set before the child is spawned, since a child receives its environment at that
    // moment.
    setenv("ZELMOR_PIPE", pipe().c_str(), 1);
  }
  void TearDown() override {
    unsetenv("ZELMOR_PIPE");
    // The identity belongs to the simulation and not to the fixture, so it is dropped here even if
    // a test never granted it.
    sim::dropServiceIdentity();
    ServiceTestEnv::TearDown();
  }
  std::string pipe() const { return root() + "/ZelmorTunnel"; }
  json mirrored() const {
    const std::string text = readFileText(simDir() + "/filters.json");
    // Empty text counts as an empty filter list, so a test can ask for the filters before any were
    // written.
    return text.empty() ? json{{"filters", json::array()}} : json::parse(text);
  }
  static std::string startLine(int id) {
    // The document is sent as a JSON string, not as a nested object. Dumping escapes its quotes
    // and line breaks, which keeps the request on one line.
    return json{{"id", id}, {"method", "start"}, {"config", kDocument}}.dump();
  }
};

TEST_F(KillSwitchServiceTest, TheServiceAndItsWorkerHoldTheIdentityTheFiltersPermit) {
  const Sid sid = sim::serviceSidFor("ZelmorTunnel");
  sim::grantServiceIdentity(sid);  // as the service manager does for the service it starts
  SpawnedChild service(BRENVIK_PATH, {"run"});
  // Reading this line first makes sure that the pipe exists before a client connects.
  ASSERT_THAT(service.readLine(), ::testing::HasSubstr("listening on " + pipe()));
  {
    PipeTestClient client(pipe());
    EXPECT_EQ(json::parse(
                  client.ask(R"({"id":1,"method":"firewall","killSwitch":true,"lan":false})"))["killSwitch"],
              true);
    EXPECT_EQ(client.ask(startLine(2)), R"({"id":2,"ok":true})");
    const json filters = mirrored()["filters"];
    ASSERT_EQ(filters.size(), 27u);
    // The names at both ends check the order of the plan: the service permits come first and the
    // blocks last.
    EXPECT_EQ(filters[0]["name"],
              "Permit unrestricted outbound traffic for the Zelmor tunnel service (IPv4)");
    EXPECT_EQ(filters[26]["name"], "Block all inbound (IPv6)");
    // Condition 1 carries the descriptor, condition 0 the program, which is compared with the
    // worker further down.
    EXPECT_EQ(filters[0]["conditions"][1]["dacl"][0]["sid"], sid.toString());

    // The worker is the service's own program with the service's identity, so its traffic passes.
    const json diag = json::parse(client.ask(R"({"id":3,"method":"diag"})"));
    std::smatch match;
    // This needs to be a named string: the match keeps iterators into it, and they are read after
    // the search.
    const std::string health = diag["tunnel"]["health"];
    ASSERT_TRUE(std::regex_search(health, match, std::regex(R"(worker ([0-9]+))"))) << health;
    const auto worker = sim::SimFilterEngine::processOf(std::stoi(match[1]));
    ASSERT_TRUE(worker.has_value());
    EXPECT_EQ(json(std::string(worker->appId.begin(), worker->appId.end())),
              filters[0]["conditions"][0]["value"]);
    // 0xE is 2 + 4 + 8: enabled by default, enabled and owner, without the mandatory bit 1.
    EXPECT_THAT(worker->groups, ::testing::Contains(TokenGroup{sid, 0xE}));

    EXPECT_EQ(client.ask(R"({"id":4,"method":"stop"})"), R"({"id":4,"ok":true})");
    // The filters must already be gone from the mirror when the stop is answered, as nothing waits
    // in between.
    EXPECT_TRUE(mirrored()["filters"].empty());
  }
  service.kill(SIGTERM);
  // Exit code 0 shows that the service handled the signal and ended by itself.
  EXPECT_EQ(service.wait(), 0);
}

TEST_F(KillSwitchServiceTest, InAConsoleWithoutTheIdentityTheStartSaysTheSwitchIsNotInForce) {
  SpawnedChild service(BRENVIK_PATH, {"run"});
  ASSERT_THAT(service.readLine(), ::testing::HasSubstr("listening on " + pipe()));
  {
    PipeTestClient client(pipe());
    // The setting is accepted even though it cannot be enforced; the error appears in the answer
    // to the start below.
    EXPECT_EQ(json::parse(client.ask(R"({"id":1,"method":"firewall","killSwitch":true})"))["killSwitch"],
              true);
    const json answer = json::parse(client.ask(startLine(2)));
    EXPECT_TRUE(
        std::regex_match(answer.value("killSwitchError", ""),
                         std::regex("Firewall error at firewall/helpers:[0-9]+: The specified group does "
                                    "not exist\\.")))
        << answer.dump();
    EXPECT_TRUE(mirrored()["filters"].empty());
  }
  service.kill(SIGTERM);
  EXPECT_EQ(service.wait(), 0);
}

}  // namespace
}  // namespace brenvik::testing
