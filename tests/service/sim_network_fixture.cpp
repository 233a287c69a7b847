/*
 * Scripts the simulated network through its public calls, so that a test can state its starting
 * machine in a few lines. Most helpers turn text into prefixes and addresses, call the network and
 * check the result with EXPECT_TRUE, which records a failure but lets the test go on. The
 * interface helpers return the LUID that the route helpers take.
 */
#include "tests/service/sim_network_fixture.h"

namespace brenvik::testing {

Luid SimNetworkFixture::addInterface(const std::string& alias, const std::string& description,
                                     std::uint32_t type, std::uint32_t status, bool hardware,
                                     std::uint64_t speed, std::uint32_t mtu,
                                     std::optional<std::uint32_t> metric4,
                                     const std::vector<std::string>& addresses,
                                     const std::vector<std::string>& dns) {
  sim::SimInterface entry;
  entry.row.alias = alias;
  entry.row.description = description;
  entry.row.type = type;
  entry.row.operStatus = status;
  entry.row.hardware = hardware;
  entry.row.receiveLinkSpeed = entry.row.transmitLinkSpeed = speed;
  entry.row.mtu = mtu;
  // This tests whether a metric was given, not its value, so 0 still creates settings. The one
  // metric and MTU serve both families.
  if (metric4) {
    IpInterfaceRow settings;
    settings.nlMtu = mtu;
    settings.metric = *metric4;
    entry.ipv4 = settings;
    entry.ipv6 = settings;
  }
  // The parsed value is dereferenced at once, so callers must pass valid prefixes here and valid
  // addresses in `dns`.
  for (const auto& text : addresses)
    entry.addresses.push_back(*IpPrefix::parse(text));
  for (const auto& text : dns)
    entry.dns.push_back(*IpAddress::parse(text));
  auto row = network.addInterface(entry, false);
  EXPECT_TRUE(row.ok());
  // A failed add is recorded above and the caller goes on with LUID 0.
  return row ? row.value().luid : 0;
}

Luid SimNetworkFixture::ethernet() {
  for (const auto& row : network.interfaces().value()) {
    if (row.alias == "Ethernet") return row.luid;
  }
  ADD_FAILURE() << "no Ethernet";
  return 0;
}

Luid SimNetworkFixture::addTunnelAdapter() {
  const Luid luid = network.createAdapter("Zelmor", "Zelmor Tunnel", 1280).value().luid;
  EXPECT_TRUE(network.setAddresses(luid, Family::v4, {*IpPrefix::parse("10.8.0.2/32")}).ok());
  EXPECT_TRUE(network.setAddresses(luid, Family::v6, {*IpPrefix::parse("fd00::2/128")}).ok());
  for (const Family family : {Family::v4, Family::v6}) {
    // The current row is read first, so the write changes the metric fields and keeps the rest.
    // Turning the automatic metric off makes 0 a chosen value.
    IpInterfaceRow settings = network.ipInterface(luid, family).value();
    settings.useAutomaticMetric = false;
    settings.metric = 0;
    EXPECT_TRUE(network.setIpInterface(settings).ok());
  }
  // The leading 0 stands where addRoute() puts the LUID; here the adapter is named by the first
  // argument instead.
  EXPECT_TRUE(
      network
          .setRoutes(luid, Family::v4, {{0, *IpPrefix::parse("0.0.0.0/0"), *IpAddress::parse("0.0.0.0"), 0}})
          .ok());
  EXPECT_TRUE(
      network.setRoutes(luid, Family::v6, {{0, *IpPrefix::parse("::/0"), *IpAddress::parse("::"), 0}}).ok());
  EXPECT_TRUE(
      network
          .setDnsServers(luid, Family::v4, {*IpAddress::parse("1.1.1.1"), *IpAddress::parse("8.8.8.8")}, {})
          .ok());
  return luid;
}

void SimNetworkFixture::addRoute(Luid luid, const std::string& destination, const std::string& nextHop,
                                 std::uint32_t metric) {
  EXPECT_TRUE(
      network.addRoute({luid, *IpPrefix::parse(destination), *IpAddress::parse(nextHop), metric}).ok());
}

void SimNetworkFixture::deleteRoute(Luid luid, const std::string& destination) {
  EXPECT_TRUE(network.deleteRoute(luid, *IpPrefix::parse(destination), std::nullopt).ok());
}

void SimNetworkFixture::addFault(const std::string& op, const std::string& error,
                                 std::optional<Family> family, std::optional<std::string> alias) {
  // The fields are filled by position, and the error text comes after family and alias, unlike in
  // the parameter list.
  EXPECT_TRUE(network.addFault({op, family, std::move(alias), error, std::nullopt, std::nullopt}).ok());
}

}  // namespace brenvik::testing
