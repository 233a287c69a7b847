/*
 * Checks which IPv4 default route is taken as the machine's real way to the internet, and the
 * short key made from it. The candidates are rows of the simulated route table, and the fixture
 * starts with one of them, on an Ethernet interface of metric 25. The tests add rivals, remove
 * routes or inject faults, then look at the chosen interface and gateway or at the error.
 */
#include "service/net/internet_path.h"

#include "tests/service/sim_network_fixture.h"

namespace brenvik {
namespace {

class InternetPathTest : public testing::SimNetworkFixture {};

TEST_F(InternetPathTest, TheSeededEthernetAndItsKey) {
  const auto path = defaultPhysical(network);
  ASSERT_TRUE(path.ok());
  EXPECT_EQ(path.value().luid, ethernet());
  EXPECT_EQ(path.value().gateway.toString(), "192.168.1.1");
  // The key is the interface's LUID in hexadecimal, a slash and the gateway, so a change of either
  // gives a different key.
  EXPECT_EQ(pathKey(network), "6000001000000/192.168.1.1");
}

TEST_F(InternetPathTest, LeastCostWinsAndTheFirstOneOnATie) {
  const Luid wifi =
      addInterface("Wi-Fi", "Wireless", kIfTypeWireless, kOperStatusUp, true, 300'000'000, 1500, 50);
  addRoute(wifi, "0.0.0.0/0", "10.0.0.1", 0);  // 0 + 50 > 0 + 25
  EXPECT_EQ(defaultPhysical(network).value().luid, ethernet());
  // Deleting the route and adding it again puts it behind the Wi-Fi one, which the tie below
  // depends on.
  deleteRoute(ethernet(), "0.0.0.0/0");
  addRoute(ethernet(), "0.0.0.0/0", "192.168.1.1", 25);  // 25 + 25 = 50: a tie, Wi-Fi came first
  EXPECT_EQ(defaultPhysical(network).value().luid, wifi);
  // A second default on the same interface: the choice is between routes, not interfaces, so the
  // gateway changes too.
  addRoute(ethernet(), "0.0.0.0/0", "192.168.1.254", 1);  // 1 + 25 = 26
  EXPECT_EQ(defaultPhysical(network).value().gateway.toString(), "192.168.1.254");
}

TEST_F(InternetPathTest, UnusableDefaultsAreSkipped) {
  // The three rivals have interface metric 0 and route metric 0, so each would beat Ethernet's 25
  // on cost if it were not ruled out.
  const Luid tunnel = addTunnelAdapter();
  addRoute(tunnel, "0.0.0.0/0", "10.8.0.1", 0);  // the tunnel's own default, even with a gateway
  const Luid down =
      addInterface("Wi-Fi", "Wireless", kIfTypeWireless, kOperStatusDown, true, 300'000'000, 1500, 0);
  addRoute(down, "0.0.0.0/0", "10.0.0.1", 0);
  const Luid onLink =
      addInterface("PPP", "dial-up", kIfTypeEthernet, kOperStatusUp, true, 1'000'000, 1500, 0);
  // This interface is up and not the tunnel; what rules it out is the all-zero next hop, meaning
  // there is no gateway.
  addRoute(onLink, "0.0.0.0/0", "0.0.0.0", 0);
  EXPECT_EQ(defaultPhysical(network).value().luid, ethernet());
  deleteRoute(ethernet(), "0.0.0.0/0");
  const auto none = defaultPhysical(network);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().message(), "no internet connection");
  EXPECT_EQ(pathKey(network), "none");
}

TEST_F(InternetPathTest, AMappedGatewayReadsAsIpv4AndUnreadableSettingsCountNothing) {
  const Luid wifi =
      addInterface("Wi-Fi", "Wireless", kIfTypeWireless, kOperStatusUp, true, 300'000'000, 1500, 20);
  addRoute(wifi, "0.0.0.0/0", "::ffff:10.0.0.1", 10);
  EXPECT_EQ(defaultPhysical(network).value().luid, ethernet());  // 0 + 25 against 10 + 20
  // The fault is limited to the IPv4 settings of Wi-Fi, so Ethernet's metric still counts.
  addFault("ipInterface", "element not found", Family::v4, "Wi-Fi");
  // Wi-Fi now costs its route metric alone (10), Ethernet still 25.
  const auto path = defaultPhysical(network);
  EXPECT_EQ(path.value().luid, wifi);
  EXPECT_EQ(path.value().gateway.toString(), "10.0.0.1");
}

TEST_F(InternetPathTest, AnUnreadableRouteTableGivesItsOwnError) {
  addFault("routes", "access denied", Family::v4);
  // defaultPhysical passes on the table's own error, while pathKey turns any of the failures
  // tested here into "none".
  EXPECT_EQ(defaultPhysical(network).error().message(), "access denied");
  EXPECT_EQ(pathKey(network), "none");
}

TEST_F(InternetPathTest, AnInterfaceThatCannotBeReadIsSkipped) {
  // The route is still in the table, but its interface row cannot be read. The row's own error is
  // not reported; the candidate merely drops out.
  addFault("interfaceRow", "gone", std::nullopt, "Ethernet");
  EXPECT_EQ(defaultPhysical(network).error().message(), "no internet connection");
}

}  // namespace
}  // namespace brenvik
