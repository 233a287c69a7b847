/*
 * Checks how a listing of network interfaces is reduced to one kind: wifi, cellular, other or
 * none. The table test feeds each listing straight to `classify` and again through `current`,
 * where a fake source replaces the real one, so the pure rule and the asynchronous path have to
 * agree. The last test runs the Qt source on the real machine and hands its loopback entry to the
 * same rule. The fake source is global state, so it is put back after each call.
 */
#include "core/vpn/network_kind.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/platform/qt_network_interface_source.h"

namespace {

using zelmor::NetworkInterfaceInfo;
using zelmor::NetworkInterfaceSource;
using zelmor::NetworkKind;
using zelmor::QtNetworkInterfaceSource;

// An interface that counts: up, with an address and not a loopback. The table breaks one of these
// three at a time, which shows that each is needed.
NetworkInterfaceInfo active(const char* name, bool wifi = false) {
  return {QString::fromLatin1(name), wifi, true, false, true};
}

// A listing the test gives, or a failure to list (none), or one that throws.
class ListedInterfaces : public NetworkInterfaceSource {
public:
  explicit ListedInterfaces(std::optional<std::vector<NetworkInterfaceInfo>> listing, bool throws = false)
      : _listing(std::move(listing)), _throws(throws) {}
  std::optional<std::vector<NetworkInterfaceInfo>> list() override {
    if (_throws) throw std::runtime_error("no netlink");
    return _listing;
  }

private:
  std::optional<std::vector<NetworkInterfaceInfo>> _listing;
  bool _throws;
};

// The source has to be set before `current` starts, and the reset comes after the result is
// copied, so no later call finds this case's listing. `waitFor` blocks until the coroutine has
// finished.
NetworkKind::Value current(std::shared_ptr<NetworkInterfaceSource> source) {
  NetworkKind::setSourceForTesting(std::move(source));
  const NetworkKind::Value kind = QCoro::waitFor(NetworkKind::current());
  NetworkKind::resetForTesting();
  return kind;
}

// Tunnels drop out first, even Wi-Fi-typed ones: TUN1 beside eth0 gives other. Among the rest wifi
// beats cellular and cellular beats other, whatever the list order: eth0 before wwan0 still gives
// cellular. The name counts only where it is recognised, so an untyped wlp2s0 is other. An empty
// listing means none, but a failed one (nullopt) means other.
TEST(NetworkKind, ClassifiesTheActiveInterfacesByTypeThenByName) {
  NetworkInterfaceInfo down = active("wlan0");
  down.up = false;
  NetworkInterfaceInfo noAddress = active("wlan1");
  noAddress.hasAddress = false;
  NetworkInterfaceInfo loopback = active("lo");
  loopback.loopback = true;
  const struct {
    const char* name;
    std::optional<std::vector<NetworkInterfaceInfo>> listing;
    NetworkKind::Value expected;
  } cases[] = {
      {"tun0 and wlan0", std::vector{active("tun0"), active("wlan0")}, NetworkKind::wifi},
      {"tun0 alone", std::vector{active("tun0")}, NetworkKind::none},
      {"Ethernet", std::vector{active("Ethernet")}, NetworkKind::other},
      {"a Wi-Fi-typed wlp2s0", std::vector{active("wlp2s0", true)}, NetworkKind::wifi},
      {"Windows' Wi-Fi adapter", std::vector{active("Ethernet 2"), active("Wi-Fi", true)}, NetworkKind::wifi},
      {"an untyped wlp2s0", std::vector{active("wlp2s0")}, NetworkKind::other},
      {"Zelmor and eth0", std::vector{active("Zelmor"), active("eth0")}, NetworkKind::other},
      {"Zelmor alone", std::vector{active("Zelmor")}, NetworkKind::none},
      {"a Wi-Fi-typed tunnel", std::vector{active("TUN1", true), active("eth0")}, NetworkKind::other},
      {"WIFI in capitals", std::vector{active("WiFi-Home")}, NetworkKind::wifi},
      {"a modem", std::vector{active("eth0"), active("wwan0")}, NetworkKind::cellular},
      {"a phone's data", std::vector{active("rmnet_data0")}, NetworkKind::cellular},
      {"ccmni, pdp and seth", std::vector{active("ccmni1"), active("pdp_ip0"), active("seth_lte")},
       NetworkKind::cellular},
      {"Wi-Fi before cellular", std::vector{active("rmnet0"), active("wlan0")}, NetworkKind::wifi},
      {"down, without address or loopback", std::vector{down, noAddress, loopback}, NetworkKind::none},
      {"nothing listed", std::vector<NetworkInterfaceInfo>{}, NetworkKind::none},
      {"a listing error", std::nullopt, NetworkKind::other},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(NetworkKind::classify(row.listing), row.expected);
    EXPECT_EQ(current(std::make_shared<ListedInterfaces>(row.listing)), row.expected);
  }
  // A source that throws gives the same answer as one that returns nullopt; the exception does not
  // reach the caller of `current`.
  EXPECT_EQ(current(std::make_shared<ListedInterfaces>(std::nullopt, true)), NetworkKind::other);
}

TEST(NetworkKind, NamesItsKinds) {
  EXPECT_EQ(NetworkKind::name(NetworkKind::wifi), QStringLiteral("wifi"));
  EXPECT_EQ(NetworkKind::name(NetworkKind::cellular), QStringLiteral("cellular"));
  EXPECT_EQ(NetworkKind::name(NetworkKind::other), QStringLiteral("other"));
  EXPECT_EQ(NetworkKind::name(NetworkKind::none), QStringLiteral("none"));
}

// Needs a machine whose loopback interface is named "lo", as on Linux.
TEST(NetworkKind, TheQtListingHasThisMachinesLoopbackAsLoopback) {
  const std::optional<std::vector<NetworkInterfaceInfo>> listing = QtNetworkInterfaceSource().list();
  ASSERT_TRUE(listing);
  const auto lo = std::find_if(listing->begin(), listing->end(), [](const NetworkInterfaceInfo& info) {
    return info.name == QStringLiteral("lo");
  });
  // Stops here when no entry matches, since the lines below dereference the iterator.
  ASSERT_NE(lo, listing->end());
  EXPECT_TRUE(lo->loopback);
  EXPECT_TRUE(lo->hasAddress);
  EXPECT_FALSE(lo->wifi);
  // Whatever this machine has, the loopback alone never makes it a network.
  EXPECT_EQ(NetworkKind::classify(std::vector{*lo}), NetworkKind::none);
}

}  // namespace
