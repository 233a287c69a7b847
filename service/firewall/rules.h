#pragma once

#include <cstdint>
#include <vector>

#include "service/common/result.h"
#include "service/platform/filter_platform.h"
#include "service/platform/net_stack.h"

namespace brenvik::firewall {

// The provider and sublayer that every filter of one session belongs to.
struct BaseObjects {
  Guid provider;
  Guid subLayer;
};

// What the service's own filters match: its executable and its service SID.
struct ServiceIdentity {
  ByteBlob appId;
  SecurityDescriptor descriptor;
};

// The filters of each rule, as data, in the order they are added.
std::vector<Filter> permitWireGuardService(const BaseObjects& base, std::uint8_t weight,
                                           const ServiceIdentity& service);
std::vector<Filter> permitLoopback(const BaseObjects& base, std::uint8_t weight);
std::vector<Filter> permitTunInterface(const BaseObjects& base, std::uint8_t weight, Luid adapter);
std::vector<Filter> permitDHCPIPv4(const BaseObjects& base, std::uint8_t weight);
std::vector<Filter> permitDHCPIPv6(const BaseObjects& base, std::uint8_t weight);
std::vector<Filter> permitNdp(const BaseObjects& base, std::uint8_t weight);
std::vector<Filter> permitLAN(const BaseObjects& base, std::uint8_t weight);
std::vector<Filter> blockAll(const BaseObjects& base, std::uint8_t weight);

// Every filter of the kill switch: 27, or 31 when the local network is allowed.
std::vector<Filter> filterPlan(const BaseObjects& base, Luid adapter, bool lan,
                               const ServiceIdentity& service);

// Adds the filters one by one; the first failure stops it.
Status addFilters(FilterPlatform& platform, EngineHandle handle, const std::vector<Filter>& filters);

}  // namespace brenvik::firewall
