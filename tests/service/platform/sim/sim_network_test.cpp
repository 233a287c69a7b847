/*
 * Checks the simulated network, whose interfaces, addresses, routes and DNS servers form one state
 * that threads and other processes share. The tests start from a seeded state, change it and read
 * the result back through the network's own calls. An adapter can belong to a process, and it
 * drops out together with its routes once that process ends. Faults and a replacement seed are
 * read from the folder when calls are made, so they can be put there after the SimNetwork object
 * exists.
 */
#include "service/platform/sim/sim_network.h"

#include <csignal>
#include <thread>

#include "service/common/text_format.h"
#include "service/net/adapters.h"
#include "tests/service/service_test_env.h"
#include "tests/service/spawned_child.h"
#include "tests/support/child_process.h"

namespace brenvik::sim {
namespace {

using brenvik::testing::SpawnedChild;
using zelmor::testing::runChild;

class SimNetworkTest : public brenvik::testing::ServiceTestEnv {
protected:
  // Returns 0 when no interface has that alias.
  Luid ethernet() {
    for (const auto& row : network.interfaces().value()) {
      if (row.alias == "Ethernet") return row.luid;
    }
    return 0;
  }
  // The parse result is dereferenced unchecked, so the text must be a valid prefix; the tests pass
  // literals.
  static IpPrefix prefix(const char* text) { return *IpPrefix::parse(text); }
  static IpAddress address(const char* text) { return *IpAddress::parse(text); }

  SimNetwork network;
};

TEST_F(SimNetworkTest, StartsWithLoopbackAndOnePhysicalInterfaceWithADefaultRoute) {
  const auto rows = network.interfaces().value();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].type, kIfTypeSoftwareLoopback);
  EXPECT_EQ(rows[1].alias, "Ethernet");
  EXPECT_TRUE(rows[1].hardware);
  // A Windows LUID holds the interface type in its top 16 bits, then a 24-bit index, then 24
  // reserved bits: here 6, 1 and 0.
  EXPECT_EQ(rows[1].luid, 0x6000001000000ull);
  EXPECT_EQ(rows[1].operStatus, kOperStatusUp);
  const auto routes = network.routes(Family::v4).value();
  ASSERT_FALSE(routes.empty());
  EXPECT_EQ(routes[0].destination, prefix("0.0.0.0/0"));
  EXPECT_EQ(routes[0].nextHop, address("192.168.1.1"));
  EXPECT_TRUE(network.routes(Family::v6).value().empty());
  EXPECT_EQ(network.dnsServers(ethernet()).value(), std::vector<IpAddress>{address("192.168.1.1")});
  EXPECT_EQ(network.ipInterface(ethernet(), Family::v4).value().metric, 25u);
}

TEST_F(SimNetworkTest, RoutesCanBeAddedOnceAndDeleted) {
  const RouteRow host{ethernet(), prefix("203.0.113.7/32"), address("192.168.1.1"), 0};
  ASSERT_TRUE(network.addRoute(host).ok());
  const auto again = network.addRoute(host);
  ASSERT_FALSE(again.ok());
  EXPECT_TRUE(again.error().hasCode(kErrorAlreadyExists));
  // A next hop that differs from the stored one matches nothing, so the route survives for the
  // next call, which leaves the next hop open and removes it.
  EXPECT_FALSE(network.deleteRoute(host.luid, host.destination, address("192.168.1.2")).ok());
  EXPECT_TRUE(network.deleteRoute(host.luid, host.destination, std::nullopt).ok());
  const auto gone = network.deleteRoute(host.luid, host.destination, std::nullopt);
  EXPECT_TRUE(gone.error().hasCode(kErrorNotFound));
  EXPECT_TRUE(
      network.addRoute({0x999, prefix("10.0.0.0/8"), address("0.0.0.0"), 0}).error().hasCode(kErrorNotFound));
}

TEST_F(SimNetworkTest, AnAdapterIsConfiguredFamilyByFamily) {
  const auto adapter = network.createAdapter("Zelmor", "Zelmor Tunnel", 1280).value();
  EXPECT_EQ(adapter.type, kIfTypePropVirtual);
  ASSERT_TRUE(network.setAddresses(adapter.luid, Family::v4, {prefix("10.8.0.2/32")}).ok());
  ASSERT_TRUE(network.setAddresses(adapter.luid, Family::v6, {prefix("fd00::2/128")}).ok());
  ASSERT_TRUE(network.setAddresses(adapter.luid, Family::v4, {prefix("10.8.0.3/32")}).ok());
  // An IPv6 prefix under Family::v4 is refused, and the list read below shows that the refusal
  // changed nothing.
  EXPECT_FALSE(network.setAddresses(adapter.luid, Family::v4, {prefix("fd00::3/128")}).ok());
  std::vector<std::string> addresses;
  for (const auto& entry : network.unicastAddresses(std::nullopt).value()) {
    if (entry.luid == adapter.luid) addresses.push_back(entry.address.toString());
  }
  EXPECT_EQ(addresses, (std::vector<std::string>{"10.8.0.3/32", "fd00::2/128"}));
  // The row carries LUID 0; it is stored under the adapter given as the first argument, which is
  // how the count below finds it.
  ASSERT_TRUE(
      network.setRoutes(adapter.luid, Family::v4, {{0, prefix("0.0.0.0/0"), address("0.0.0.0"), 0}}).ok());
  // The same destination with metric 3 replaces the earlier route, so one remains rather than two.
  ASSERT_TRUE(
      network.setRoutes(adapter.luid, Family::v4, {{0, prefix("0.0.0.0/0"), address("0.0.0.0"), 3}}).ok());
  int onAdapter = 0;
  for (const auto& route : network.routes(Family::v4).value())
    onAdapter += route.luid == adapter.luid;
  EXPECT_EQ(onAdapter, 1);
  ASSERT_TRUE(
      network.setDnsServers(adapter.luid, Family::v4, {address("1.1.1.1"), address("8.8.8.8")}, {}).ok());
  ASSERT_TRUE(network.setDnsServers(adapter.luid, Family::v6, {address("2606:4700::1111")}, {}).ok());
  // The servers were set per family but are read as one list, IPv4 first and each family in the
  // order given.
  EXPECT_EQ(listText(network.dnsServers(adapter.luid).value()), "[1.1.1.1 8.8.8.8 2606:4700::1111]");
  IpInterfaceRow settings = network.ipInterface(adapter.luid, Family::v6).value();
  settings.nlMtu = 1280;
  settings.useAutomaticMetric = false;
  // With the automatic metric off, zero has to be kept as a real value and not be taken for unset.
  settings.metric = 0;
  settings.routerDiscovery = false;
  settings.dadTransmits = 0;
  ASSERT_TRUE(network.setIpInterface(settings).ok());
  const auto stored = network.ipInterface(adapter.luid, Family::v6).value();
  EXPECT_EQ(stored.metric, 0u);
  EXPECT_FALSE(stored.useAutomaticMetric);
  EXPECT_FALSE(stored.routerDiscovery);
  EXPECT_EQ(stored.dadTransmits, 0u);
  ASSERT_TRUE(network.removeInterface(adapter.luid).ok());
  for (const auto& route : network.routes(Family::v4).value())
    EXPECT_NE(route.luid, adapter.luid);
}

TEST_F(SimNetworkTest, FaultsHitTheCallsTheyName) {
  // A fault names an operation and may narrow it by family or alias; then come the message, the
  // code and the number of hits it lasts. A field left empty does not narrow.
  ASSERT_TRUE(network.addFault({"routes", Family::v6, std::nullopt, "access denied", 5, 1}).ok());
  ASSERT_TRUE(network
                  .addFault({"interfaceRow", std::nullopt, std::string("Ethernet"), "device gone",
                             std::nullopt, std::nullopt})
                  .ok());
  EXPECT_TRUE(network.routes(Family::v4).ok());
  const auto failed = network.routes(Family::v6);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "access denied");
  EXPECT_TRUE(failed.error().hasCode(5));
  EXPECT_TRUE(network.routes(Family::v6).ok());  // used up
  // ethernet() calls interfaces(), which this fault does not name, so the lookup still works and
  // the message comes from interfaceRow.
  EXPECT_EQ(network.interfaceRow(ethernet()).error().message(), "device gone");
  EXPECT_EQ(network.interfaceRow(ethernet()).error().message(), "device gone");  // no count: stays
  const auto loopback = network.interfaces().value()[0].luid;
  EXPECT_TRUE(network.interfaceRow(loopback).ok());
  ASSERT_TRUE(network.clearFaults().ok());
  EXPECT_TRUE(network.interfaceRow(ethernet()).ok());
}

TEST_F(SimNetworkTest, FaultsCanBeWrittenAsAFileByHand) {
  std::filesystem::create_directories(simDir());
  // The alias limits the fault to \"Zelmor\", so the adapter \"Other\" is created as usual.
  // Family, code and count can be left out of the file.
  brenvik::testing::writeFileText(simDir() + "/faults.json",
                                  R"([{"op":"createAdapter","alias":"Zelmor","error":"driver not loaded"}])");
  EXPECT_EQ(network.createAdapter("Zelmor", "Zelmor Tunnel", 1280).error().message(), "driver not loaded");
  EXPECT_TRUE(network.createAdapter("Other", "other", 1500).ok());
}

TEST_F(SimNetworkTest, ASeedFileShapesTheStartingNetwork) {
  SimNetworkState state = SimNetworkState::seed();
  state.interfaces[1].row.alias = "Wi-Fi";
  state.interfaces[1].row.type = kIfTypeWireless;
  std::filesystem::create_directories(simDir());
  // The file has to be in place before the first network call, which is when the starting state is
  // built; the network object itself exists already.
  brenvik::testing::writeFileText(simDir() + "/seed.json", state.toJson().dump());
  EXPECT_EQ(network.interfaces().value()[1].alias, "Wi-Fi");
}

TEST_F(SimNetworkTest, ThreadsAddingAtOnceLoseNothing) {
  const Luid luid = ethernet();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        const auto destination = IpPrefix::parse(fmt::format("10.{}.{}.0/24", t, i));
        EXPECT_TRUE(network.addRoute({luid, *destination, address("192.168.1.1"), 0}).ok());
      }
    });
  }
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(network.routes(Family::v4).value().size(), 2u + 80u);
}

TEST_F(SimNetworkTest, TwoProcessesSeeOneNetwork) {
  ASSERT_TRUE(network.createAdapter("Made by the test", "test adapter", 1500).ok());
  const auto listed = runChild(BRENVIK_TEST_HELPER_PATH, {"list"});
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_EQ(listed.out, "Loopback Pseudo-Interface 1\nEthernet\nMade by the test\n");

  // Now the other way round: the helper has exited by the time this process reads, so a route on
  // Ethernet outlives the process that added it.
  const auto added = runChild(BRENVIK_TEST_HELPER_PATH, {"add-route", "198.51.100.0/24", "192.168.1.1"});
  ASSERT_EQ(added.exitCode, 0) << added.err;
  bool seen = false;
  for (const auto& route : network.routes(Family::v4).value())
    seen |= route.destination == prefix("198.51.100.0/24");
  EXPECT_TRUE(seen);
}

TEST_F(SimNetworkTest, AnAdapterVanishesWhenItsOwnerExits) {
  SpawnedChild owner(BRENVIK_TEST_HELPER_PATH, {"hold-adapter", "Zelmor"});
  // The helper prints the LUID of the adapter it holds, so a line read here is also the signal
  // that the adapter exists.
  const std::string luidText = owner.readLine();
  ASSERT_FALSE(luidText.empty());
  const auto luid = adapterLUID(network);
  ASSERT_TRUE(luid.has_value());
  EXPECT_EQ(hexText(*luid), luidText);
  ASSERT_TRUE(network.setRoutes(*luid, Family::v4, {{0, prefix("0.0.0.0/0"), address("0.0.0.0"), 0}}).ok());

  // The end of its input lets the helper finish. Its exit takes away the adapter and also the
  // route that this process set on it.
  owner.closeInput();
  EXPECT_EQ(owner.wait(), 0);
  EXPECT_FALSE(adapterLUID(network).has_value());
  for (const auto& route : network.routes(Family::v4).value())
    EXPECT_NE(route.luid, *luid);
}

TEST_F(SimNetworkTest, AnAdapterVanishesWhenItsOwnerIsKilledEvenBeforeItIsReaped) {
  SpawnedChild owner(BRENVIK_TEST_HELPER_PATH, {"hold-adapter", "Zelmor"});
  ASSERT_FALSE(owner.readLine().empty());
  ASSERT_TRUE(adapterLUID(network).has_value());
  owner.kill(SIGKILL);
  owner.waitEnded();  // a zombie now: the system still lists the process
  EXPECT_FALSE(adapterLUID(network).has_value());
  // Reaping comes last, so that the check above runs while the process is still listed. A negative
  // result is the signal that ended it.
  EXPECT_EQ(owner.wait(), -SIGKILL);
}

TEST_F(SimNetworkTest, AnOwnerIsKnownByItsStartTimeNotOnlyItsId) {
  SimInterface entry;
  entry.row.alias = "Zelmor";
  // The second argument ties the interface to this process, which is why the stored entry below
  // has an owner.
  ASSERT_TRUE(network.addInterface(entry, true).ok());
  auto state = network.state().value();
  ASSERT_TRUE(state.interfaces.back().owner.has_value());
  state.interfaces.back().owner->startTime += 1;  // the same id, another process
  ASSERT_TRUE(network.replaceState(state).ok());
  EXPECT_FALSE(adapterLUID(network).has_value());
}

}  // namespace
}  // namespace brenvik::sim
