/*
 * Starts the simulated proxy engine on configuration documents and checks what it records on its
 * adapter: the server it dials and whether that server answers. The builders make outbounds,
 * document wraps them with the tun inbound, and each case goes through a conditions file, a start,
 * a look at the network state and a close. The close must remove the adapter, because the next
 * case looks one up in the same network.
 */
#include "service/platform/sim/sim_proxy_engine.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "service/net/adapters.h"
#include "tests/service/sim_network_fixture.h"

namespace brenvik::testing {
namespace {

using nlohmann::json;

// The server address sits inside the settings.vnext list here, while hysteria puts it directly in
// settings, so the engine has to find it in both places.
json vless(const std::string& tag, const std::string& address, int port) {
  json server = {{"address", address}, {"port", port}, {"users", json::array({json{{"id", "u-1"}}})}};
  json outbound = {{"tag", tag}, {"protocol", "vless"}};
  outbound["settings"]["vnext"] = json::array({server});
  return outbound;
}

json hysteria(const std::string& tag, const std::string& address, int port) {
  json outbound = {{"tag", tag}, {"protocol", "hysteria"}};
  outbound["settings"] = {{"version", 2}, {"address", address}, {"port", port}};
  outbound["streamSettings"]["network"] = "hysteria";
  outbound["streamSettings"]["hysteriaSettings"] = {{"version", 2}, {"auth", "pw"}};
  return outbound;
}

// Adds sockopt beside the stream settings already present. \"entry\" is the tag of another
// outbound that the document must contain; the engine dials that one's server instead of this
// one's.
json viaEntry(json outbound) {
  outbound["streamSettings"]["sockopt"] = {{"dialerProxy", "entry"}};
  return outbound;
}

// The document as the service hands it to the engine: its outbounds and the service's tun inbound.
std::string document(std::vector<json> outbounds) {
  // Appended last, so the outbound under test stays first for the case where no tag is \"exit\".
  outbounds.push_back({{"tag", "direct"}, {"protocol", "freedom"}});
  json tun = {{"protocol", "tun"}};
  tun["settings"] = {{"name", "Zelmor"},
                     {"mtu", 1500},
                     {"gateway", json::array({"10.9.0.2/30"})},
                     {"autoSystemRoutingTable", json::array({"0.0.0.0/0"})}};
  json doc;
  doc["inbounds"] = json::array({tun});
  doc["outbounds"] = outbounds;
  return doc.dump();
}

class SimProxyEngineTest : public SimNetworkFixture {
protected:
  void SetUp() override {
    SimNetworkFixture::SetUp();
    // xray-engine.json is written before an engine starts, so the folder has to exist by then.
    std::filesystem::create_directories(simDir());
  }
};

TEST_F(SimProxyEngineTest, TheAdapterRecordsTheServerTheEngineDialsAndWhetherItAnswers) {
  struct Case {
    const char* name;
    std::vector<json> outbounds;
    json endpoints;  // "endpoints" of "xray-engine.json"; null: none
    std::optional<sim::SimServer> server;
  };
  const std::vector<Case> cases = {
      {"a VLESS exit", {vless("exit", "192.0.2.10", 443)}, nullptr, sim::SimServer{"192.0.2.10:443", true}},
      {"a Hysteria exit",
       {hysteria("exit", "192.0.2.11", 8443)},
       nullptr,
       sim::SimServer{"192.0.2.11:8443", true}},
      {"an IPv6 server",
       {vless("exit", "2001:db8::7", 443)},
       nullptr,
       sim::SimServer{"[2001:db8::7]:443", true}},
      {"a double hop dials its entry",
       {viaEntry(hysteria("exit", "192.0.2.20", 8443)), vless("entry", "192.0.2.21", 443)},
       {{"192.0.2.20:8443", {{"answers", false}}}},
       sim::SimServer{"192.0.2.21:443", true}},
      {"a silent server",
       {vless("exit", "192.0.2.10", 443)},
       {{"192.0.2.10:443", {{"answers", false}}}},
       sim::SimServer{"192.0.2.10:443", false}},
      {"\"*\" covers the servers not listed",
       {vless("exit", "192.0.2.10", 443)},
       {{"*", {{"answers", false}}}, {"192.0.2.99:443", {{"answers", true}}}},
       sim::SimServer{"192.0.2.10:443", false}},
      {"a listed server wins over \"*\"",
       {vless("exit", "192.0.2.10", 443)},
       {{"*", {{"answers", false}}}, {"192.0.2.10:443", {{"answers", true}}}},
       sim::SimServer{"192.0.2.10:443", true}},
      {"without a tag \"exit\" the first outbound",
       {vless("proxy", "192.0.2.12", 443)},
       nullptr,
       sim::SimServer{"192.0.2.12:443", true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json world = {{"traffic", {{"received", 5000}, {"sent", 700}}}};
    if (!c.endpoints.is_null()) world["endpoints"] = c.endpoints;
    // Written before the engine is made and overwritten in each pass, so a case does not see the
    // endpoints of the one before.
    writeFileText(simDir() + "/xray-engine.json", world.dump());
    sim::SimProxyEngine engine(simDir());
    const auto started = engine.start(document(c.outbounds), {});
    ASSERT_TRUE(started.ok()) << started.error().message();
    // find returns a pointer into this copy of the state, so the copy has to live as long as entry
    // is used.
    auto state = network.state().value();
    const auto adapter = adapterLUID(network);
    ASSERT_TRUE(adapter.has_value());
    const sim::SimInterface* entry = state.find(*adapter);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->server, c.server);
    // A silent server carries none of the world's traffic.
    const bool answers = c.server && c.server->answers;
    EXPECT_EQ(adapterTraffic(network).received, answers ? 5000u : 0u);
    engine.close();
    EXPECT_FALSE(adapterLUID(network).has_value());
  }
}

}  // namespace
}  // namespace brenvik::testing
