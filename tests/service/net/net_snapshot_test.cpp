/*
 * Pins the text of the network snapshot, mostly by comparing the whole output. Its sections are
 * the interfaces that are up, the IPv4 and IPv6 routes of interest, the product's adapters in any
 * state, and the path to the internet. The tests change the simulated machine or make one of its
 * tables unreadable, and show that a failure is reported in its own place while the remaining
 * sections are still written. Column widths and empty lines are part of the comparison.
 */
#include "service/net/net_snapshot.h"

#include "service/net/pinned_set.h"
#include "tests/service/sim_network_fixture.h"

namespace brenvik {
namespace {

class NetSnapshotTest : public testing::SimNetworkFixture {};

TEST_F(NetSnapshotTest, TheMachineAsItStarts) {
  // The IPv6 section has no rows and prints one empty line instead. The route's metric of 25 is
  // its own 0 plus the interface's 25, the same sum that is used to choose the internet path.
  EXPECT_EQ(netSnapshot(network),
            "interfaces (up):\n"
            "  \"Ethernet\" (Simulated Ethernet Adapter) type=6 mtu=1500 metric4=25 speed=1000Mbit\n"
            "    addr: 192.168.1.10/24\n"
            "    dns: 192.168.1.1\n"
            "routes IPv4 (default, Zelmor, pinned):\n"
            "  0.0.0.0/0              via 192.168.1.1                \"Ethernet\"         metric 25\n"
            "routes IPv6 (default, Zelmor, pinned):\n"
            "\n"
            "Zelmor adapters (any state): none\n"
            "internet via: \"Ethernet\" gateway 192.168.1.1\n");
}

TEST_F(NetSnapshotTest, WithTheTunnelUp) {
  addInterface("Wi-Fi", "Wireless Adapter", kIfTypeWireless, kOperStatusDown, true);
  // Up but without any address, so it is left out of the interface list; Wi-Fi above is left out
  // because it is down.
  addInterface("vEthernet (Down)", "Hyper-V Virtual Ethernet Adapter", kIfTypeEthernet, kOperStatusUp, false);
  // Of its two addresses only the IPv4 one is printed, not the link-local fe80::1. It has no IPv4
  // metric, which shows as a dash.
  addInterface("Docker", "Docker bridge", kIfTypeEthernet, kOperStatusUp, false, 10'000'000'000, 1500,
               std::nullopt, {"172.17.0.1/16", "fe80::1/64"});
  // Down, so not among the interfaces, but its description puts it in the list of product
  // adapters, which covers any state.
  addInterface("Local Area Connection 2", "Zelmor Tunnel", kIfTypePropVirtual, kOperStatusDown, false);
  addTunnelAdapter();
  addRoute(ethernet(), "203.0.113.7/32", "192.168.1.1", 0);
  addRoute(ethernet(), "198.51.100.9/32", "192.168.1.1", 0);  // a host route that is not ours
  // Both host routes look alike in the table; this mark alone makes the first one appear in the
  // snapshot.
  notePinned(*IpPrefix::parse("203.0.113.7/32"), true);

  // The tunnel's default costs 0 and is printed before Ethernet's at 25, yet the last line names
  // Ethernet, because the internet path passes over the tunnel. In the LUIDs, 35 is interface type
  // 53 in hexadecimal and the digits after it count the adapters of that type: 1 for the old one,
  // 2 for the tunnel.
  const std::string expected =
      "interfaces (up):\n"
      "  \"Ethernet\" (Simulated Ethernet Adapter) type=6 mtu=1500 metric4=25 speed=1000Mbit\n"
      "    addr: 192.168.1.10/24\n"
      "    dns: 192.168.1.1\n"
      "  \"Docker\" (Docker bridge) type=6 mtu=1500 metric4=- speed=10000Mbit\n"
      "    addr: 172.17.0.1/16\n"
      "  \"Zelmor\" (Zelmor Tunnel) type=53 mtu=1280 metric4=0 speed=100000Mbit\n"
      "    addr: 10.8.0.2/32, fd00::2/128\n"
      "    dns: 1.1.1.1, 8.8.8.8\n"
      "routes IPv4 (default, Zelmor, pinned):\n"
      "  0.0.0.0/0              via 0.0.0.0                    \"Zelmor\"           metric 0\n"
      "  0.0.0.0/0              via 192.168.1.1                \"Ethernet\"         metric 25\n"
      "  203.0.113.7/32         via 192.168.1.1                \"Ethernet\"         metric 25\n"
      "routes IPv6 (default, Zelmor, pinned):\n"
      "  ::/0                   via ::                         \"Zelmor\"           metric 0\n"
      "Zelmor adapters (any state): \"Local Area Connection 2\" (Zelmor Tunnel) status=2 "
      "luid=35000001000000; "
      "\"Zelmor\" (Zelmor Tunnel) status=1 luid=35000002000000\n"
      "internet via: \"Ethernet\" gateway 192.168.1.1\n";
  EXPECT_EQ(netSnapshot(network), expected);

  // Once the tunnel no longer holds the route, the snapshot stops showing it.
  notePinned(*IpPrefix::parse("203.0.113.7/32"), false);
  EXPECT_EQ(netSnapshot(network).find("203.0.113.7/32"), std::string::npos);
}

TEST_F(NetSnapshotTest, AnUnreadableInterfaceTable) {
  addFault("interfaces", "access denied");
  // Without the table there are no names, so routes and the internet path fall back to the LUID.
  // The metric is still 25, since interface settings are read separately.
  EXPECT_EQ(netSnapshot(network),
            "interfaces: access denied\n"
            "interfaces (up):\n"
            "routes IPv4 (default, Zelmor, pinned):\n"
            "  0.0.0.0/0              via 192.168.1.1                \"luid 6000001000000\" metric 25\n"
            "routes IPv6 (default, Zelmor, pinned):\n"
            "\n"
            "Zelmor adapters (any state): access denied\n"
            "internet via: \"luid 6000001000000\" gateway 192.168.1.1\n");
}

TEST_F(NetSnapshotTest, UnreadableRouteTables) {
  addFault("routes", "access denied", Family::v4);
  addFault("routes", "not supported", Family::v6);
  // The numbers in brackets are the Windows address family values, 2 for IPv4 and 23 for IPv6. The
  // last line repeats the IPv4 error because the internet path is chosen from that same table.
  EXPECT_EQ(netSnapshot(network),
            "interfaces (up):\n"
            "  \"Ethernet\" (Simulated Ethernet Adapter) type=6 mtu=1500 metric4=25 speed=1000Mbit\n"
            "    addr: 192.168.1.10/24\n"
            "    dns: 192.168.1.1\n"
            "routes (2): access denied\n"
            "routes (23): not supported\n"
            "Zelmor adapters (any state): none\n"
            "internet via: access denied\n");
}

TEST_F(NetSnapshotTest, UnreadableAddressesAndInterfaceSettings) {
  addFault("unicastAddresses", "busy");
  addFault("ipInterface", "element not found", Family::v4);
  // Unreadable addresses do not hide the interface; its list is just empty. The metric shows as a
  // dash, and the route's cost falls to its own 0 because nothing can be added to it. DNS servers
  // come from another read and stay.
  EXPECT_EQ(netSnapshot(network),
            "interfaces (up):\n"
            "  \"Ethernet\" (Simulated Ethernet Adapter) type=6 mtu=1500 metric4=- speed=1000Mbit\n"
            "    addr: \n"
            "    dns: 192.168.1.1\n"
            "routes IPv4 (default, Zelmor, pinned):\n"
            "  0.0.0.0/0              via 192.168.1.1                \"Ethernet\"         metric 0\n"
            "routes IPv6 (default, Zelmor, pinned):\n"
            "\n"
            "Zelmor adapters (any state): none\n"
            "internet via: \"Ethernet\" gateway 192.168.1.1\n");
}

TEST_F(NetSnapshotTest, NoInternetConnection) {
  deleteRoute(ethernet(), "0.0.0.0/0");
  // Losing the default route empties the IPv4 section but leaves its heading, and the last line
  // carries the error text in place of a path.
  EXPECT_EQ(netSnapshot(network),
            "interfaces (up):\n"
            "  \"Ethernet\" (Simulated Ethernet Adapter) type=6 mtu=1500 metric4=25 speed=1000Mbit\n"
            "    addr: 192.168.1.10/24\n"
            "    dns: 192.168.1.1\n"
            "routes IPv4 (default, Zelmor, pinned):\n"
            "\n"
            "routes IPv6 (default, Zelmor, pinned):\n"
            "\n"
            "Zelmor adapters (any state): none\n"
            "internet via: no internet connection\n");
}

TEST_F(NetSnapshotTest, TheTunnelAdapterIsListedEvenWithoutAddresses) {
  network.createAdapter("Zelmor", "Zelmor Tunnel", 1280).value();
  const std::string snapshot = netSnapshot(network);
  // The line break right after "addr: " proves the list is empty. Any other interface without
  // addresses would be left out. The metric is 5 here because only createAdapter ran; the tunnel
  // set up by addTunnelAdapter shows 0.
  EXPECT_NE(
      snapshot.find("  \"Zelmor\" (Zelmor Tunnel) type=53 mtu=1280 metric4=5 speed=100000Mbit\n    addr: \n"),
      std::string::npos)
      << snapshot;
}

TEST_F(NetSnapshotTest, HalfDefaultRoutesCountAsDefault) {
  const Luid tunnel = addTunnelAdapter();
  EXPECT_TRUE(network
                  .setRoutes(tunnel, Family::v4,
                             {{0, *IpPrefix::parse("0.0.0.0/1"), *IpAddress::parse("0.0.0.0"), 0},
                              {0, *IpPrefix::parse("128.0.0.0/1"), *IpAddress::parse("0.0.0.0"), 0},
                              {0, *IpPrefix::parse("10.8.0.0/24"), *IpAddress::parse("0.0.0.0"), 0}})
                  .ok());
  // Neither a default, nor on the tunnel, nor marked as pinned, so no rule brings this route into
  // the snapshot.
  addRoute(ethernet(), "10.1.0.0/16", "192.168.1.1", 0);
  const std::string snapshot = netSnapshot(network);
  // The spaces around the prefix tie the match to the start of a row and to the full prefix
  // length.
  EXPECT_NE(snapshot.find("  0.0.0.0/1 "), std::string::npos);
  EXPECT_NE(snapshot.find("  128.0.0.0/1 "), std::string::npos);
  EXPECT_NE(snapshot.find("  10.8.0.0/24 "), std::string::npos);  // on the tunnel: shown
  EXPECT_EQ(snapshot.find("10.1.0.0/16"), std::string::npos);     // elsewhere: not
}

}  // namespace
}  // namespace brenvik
