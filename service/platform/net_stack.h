#pragma once

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "service/common/ip_address.h"
#include "service/common/ip_prefix.h"
#include "service/common/result.h"

// The machine's network stack as the service sees it: interfaces, unicast addresses, per-family
// interface settings, routes and per-interface DNS servers.
namespace brenvik {

// Locally unique interface identifier: the interface type in the top 16 bits, an index per type below.
using Luid = std::uint64_t;

// Address families, numbered as the platform's tables number them (the snapshot prints them).
enum class Family : int { v4 = 2, v6 = 23 };

inline Family familyOf(const IpAddress& address) {
  return address.is4() ? Family::v4 : Family::v6;
}

// Interface types and operational states that the service looks at.
inline constexpr std::uint32_t kIfTypeEthernet = 6;
inline constexpr std::uint32_t kIfTypeSoftwareLoopback = 24;
inline constexpr std::uint32_t kIfTypeWireless = 71;
inline constexpr std::uint32_t kIfTypePropVirtual = 53;
inline constexpr std::uint32_t kOperStatusUp = 1;
inline constexpr std::uint32_t kOperStatusDown = 2;

// System codes of the stack's own failures.
inline constexpr int kErrorAlreadyExists = EEXIST;
inline constexpr int kErrorNotFound = ENOENT;

struct InterfaceRow {
  Luid luid = 0;
  std::uint32_t index = 0;
  std::string alias;
  std::string description;
  std::uint32_t type = kIfTypeEthernet;
  std::uint32_t operStatus = kOperStatusUp;
  std::uint32_t mtu = 1500;
  bool hardware = false;
  std::uint64_t receiveLinkSpeed = 0;   // bits per second
  std::uint64_t transmitLinkSpeed = 0;  // bits per second
  std::uint64_t inOctets = 0;
  std::uint64_t outOctets = 0;
};

struct UnicastAddress {
  Luid luid = 0;
  IpPrefix address;  // the address with its on-link prefix length
};

// The per-family settings of an interface.
struct IpInterfaceRow {
  Luid luid = 0;
  Family family = Family::v4;
  std::uint32_t nlMtu = 1500;
  bool useAutomaticMetric = true;
  std::uint32_t metric = 25;
  bool routerDiscovery = true;
  std::uint32_t dadTransmits = 1;
};

struct RouteRow {
  Luid luid = 0;
  IpPrefix destination;
  IpAddress nextHop;  // the unspecified address of the family for an on-link route
  std::uint32_t metric = 0;
};

class NetStack {
public:
  virtual ~NetStack() = default;

  // Every interface, in any state, in table order.
  virtual Result<std::vector<InterfaceRow>> interfaces() = 0;
  virtual Result<InterfaceRow> interfaceRow(Luid luid) = 0;
  // The unicast addresses of one family, or of both when none is given.
  virtual Result<std::vector<UnicastAddress>> unicastAddresses(std::optional<Family> family) = 0;
  // Fails with kErrorNotFound when the interface has no such family.
  virtual Result<IpInterfaceRow> ipInterface(Luid luid, Family family) = 0;
  virtual Status setIpInterface(const IpInterfaceRow& row) = 0;

  virtual Result<std::vector<RouteRow>> routes(Family family) = 0;
  // Fails with kErrorAlreadyExists when the same destination, next hop and interface are there.
  virtual Status addRoute(const RouteRow& route) = 0;
  // Deletes the route to `destination` on the interface; through `nextHop` only, when given.
  virtual Status deleteRoute(Luid luid, const IpPrefix& destination, std::optional<IpAddress> nextHop) = 0;

  // Replace every address, or every route, of one family on an interface.
  virtual Status setAddresses(Luid luid, Family family, const std::vector<IpPrefix>& addresses) = 0;
  virtual Status setRoutes(Luid luid, Family family, const std::vector<RouteRow>& routes) = 0;

  // DNS servers of an interface, IPv4 first.
  virtual Result<std::vector<IpAddress>> dnsServers(Luid luid) = 0;
  // Replaces the DNS servers of one family (and the search domains) of an interface.
  virtual Status setDnsServers(Luid luid, Family family, const std::vector<IpAddress>& servers,
                               const std::vector<std::string>& searchDomains) = 0;
};

// The machine's stack: on this platform, the simulated network of $ZELMOR_SIM_DIR.
NetStack& systemNetStack();

}  // namespace brenvik
