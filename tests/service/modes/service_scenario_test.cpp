// The service as the machine runs it: installed into the simulated service manager, started by
// it, used by a client over the pipe and stopped by the manager.
#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include "service/net/adapters.h"
#include "service/platform/sim/filter_mirror.h"
#include "service/platform/sim/sim_network.h"
#include "tests/service/firewall/firewall_probes.h"
#include "tests/service/installed_service_env.h"
#include "tests/service/server_test_support.h"
#include "tests/service/spawned_child.h"
#include "tests/support/child_process.h"

namespace brenvik {
namespace {

using nlohmann::json;

// One VLESS hop to a server outside the machine, as the app builds it.
const char* const kProxyDocument =
    R"({"log":{"loglevel":"warning","access":"none"},"dns":{"servers":["1.1.1.1"]},
"inbounds":[{"tag":"tun","protocol":"tun","settings":{"name":"tun0","mtu":1500}}],
"outbounds":[{"tag":"exit","protocol":"vless","settings":{"vnext":[{"address":"203.0.113.9","port":443,
"users":[{"id":"scenario-user","encryption":"none","flow":"xtls-rprx-vision"}]}]},
"streamSettings":{"network":"raw","security":"reality","realitySettings":{"serverName":"www.example.com",
"publicKey":"SCENARIOKEY","fingerprint":"chrome","shortId":"0a1b"}}},{"tag":"direct","protocol":"freedom"}],
"routing":{"domainStrategy":"AsIs","rules":[{"type":"field","network":"tcp,udp","outboundTag":"exit"}]}})";

// A packet that `pid` sends out of the physical interface, judged by the filters in force on the
// machine as another process of it sees them.
sim::Verdict verdictOn(const std::string& simDir, int pid, const std::string& remote) {
  sim::Packet packet = testing::probe(sim::Direction::outbound, "192.168.1.20", 50000, remote, 443);
  const auto process = sim::SimFilterEngine::processOf(pid);
  EXPECT_TRUE(process.has_value()) << "no process " << pid;
  if (process) packet.process = *process;
  return sim::classifyByMirror(simDir, packet);
}

class ServiceScenarioTest : public testing::InstalledServiceEnv {
protected:
  json mirroredFilters() const {
    const std::string text = testing::readFileText(simDir() + "/filters.json");
    return text.empty() ? json::array() : json::parse(text)["filters"];
  }
};

TEST_F(ServiceScenarioTest, InstalledServiceHoldsTheKillSwitchForBothTunnelsAndCleansUpWhenStopped) {
  const auto installed = zelmor::testing::runChild(BRENVIK_PATH, {"install"});
  ASSERT_EQ(installed.exitCode, 0) << installed.err;
  // Answered once the service serves.
  ASSERT_EQ(control(ServiceControl::Interrogate).value().state, ServiceState::Running);

  sim::SimNetwork network(simDir());
  {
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
    EXPECT_FALSE(mirroredFilters().empty());
    const auto tunnel = adapterLUID(network);
    ASSERT_TRUE(tunnel.has_value());

    // Another program of the machine: blocked outside the tunnel, let through inside it.
    testing::SpawnedChild other("/bin/sh", {"-c", "echo ready; read line"});
    ASSERT_EQ(other.readLine(), "ready");
    EXPECT_EQ(verdictOn(simDir(), other.pid(), "93.184.216.34"), sim::Verdict::block);
    sim::Packet inside =
        testing::probe(sim::Direction::outbound, "10.8.0.2", 50001, "93.184.216.34", 443, 6, tunnel.value());
    inside.process = sim::SimFilterEngine::processOf(other.pid()).value();
    EXPECT_EQ(sim::classifyByMirror(simDir(), inside), sim::Verdict::permit);

    // The proxy engine replaces the tunnel; its worker reaches the server through the service's
    // own permits, and nobody else does.
    const json proxy = {{"id", 4}, {"method", "start"}, {"config", kProxyDocument}};
    const json proxied = json::parse(client.ask(proxy.dump()));
    EXPECT_EQ(proxied["ok"], true) << proxied.dump();
    EXPECT_FALSE(proxied.contains("killSwitchError")) << proxied.dump();
    EXPECT_EQ(json::parse(client.ask(R"({"id":5,"method":"status"})"))["blocking"], true);
    const json diag = json::parse(client.ask(R"({"id":6,"method":"diag"})"));
    std::smatch worker;
    const std::string health = diag["tunnel"]["health"];
    ASSERT_TRUE(std::regex_search(health, worker, std::regex(R"(worker ([0-9]+))"))) << health;
    EXPECT_EQ(verdictOn(simDir(), std::stoi(worker[1]), "203.0.113.9"), sim::Verdict::permit);
    EXPECT_EQ(verdictOn(simDir(), other.pid(), "203.0.113.9"), sim::Verdict::block);
    other.closeInput();
  }

  const auto stopping = control(ServiceControl::Stop);
  ASSERT_TRUE(stopping);
  EXPECT_EQ(stopping.value().state, ServiceState::StopPending);
  ASSERT_TRUE(manager.waitUntilEnded("ZelmorTunnel"));
  EXPECT_EQ(manager.query("ZelmorTunnel").value().state, ServiceState::Stopped);

  EXPECT_FALSE(adapterLUID(network).has_value());
  for (const RouteRow& route : network.routes(Family::v4).value())
    EXPECT_NE(route.destination.toString(), "198.51.100.7/32");
  EXPECT_TRUE(mirroredFilters().empty());
  const auto lines = logMessages();
  const auto stoppingLine = std::find(lines.begin(), lines.end(), "════ SERVICE stopping (stop)");
  ASSERT_NE(stoppingLine, lines.end());
  EXPECT_NE(std::find(stoppingLine, lines.end(), "kill switch down (service)"), lines.end());
}

}  // namespace
}  // namespace brenvik
