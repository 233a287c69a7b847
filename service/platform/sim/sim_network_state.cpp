/*
 * Holds the simulated network in memory for the length of one operation and turns it into JSON and
 * back. The counters for indexes and LUIDs are saved with the interfaces, so numbers of removed
 * interfaces are not handed out again. Routes and settings are tied to an interface by its LUID
 * alone, so a new interface goes through allocate() before anything refers to it, and pruning
 * takes the routes along.
 */
#include "service/platform/sim/sim_network_state.h"

#include <algorithm>

namespace brenvik::sim {

namespace {

using nlohmann::json;

IpInterfaceRow defaultIpInterface(Luid luid, Family family, std::uint32_t mtu, std::uint32_t metric) {
  IpInterfaceRow row;
  row.luid = luid;
  row.family = family;
  row.nlMtu = mtu;
  row.metric = metric;
  return row;
}

// Leaves out the LUID and family, which follow from the enclosing interface and the "ipv4" or
// "ipv6" key; ipInterfaceFrom gets them back as arguments.
json ipInterfaceJson(const IpInterfaceRow& row) {
  return {{"nlMtu", row.nlMtu},
          {"autoMetric", row.useAutomaticMetric},
          {"metric", row.metric},
          {"routerDiscovery", row.routerDiscovery},
          {"dadTransmits", row.dadTransmits}};
}

// A key that is absent keeps the default of IpInterfaceRow. A value of the wrong type throws,
// which fromJson turns into an error.
IpInterfaceRow ipInterfaceFrom(const json& value, Luid luid, Family family) {
  IpInterfaceRow row;
  row.luid = luid;
  row.family = family;
  row.nlMtu = value.value("nlMtu", row.nlMtu);
  row.useAutomaticMetric = value.value("autoMetric", row.useAutomaticMetric);
  row.metric = value.value("metric", row.metric);
  row.routerDiscovery = value.value("routerDiscovery", row.routerDiscovery);
  row.dadTransmits = value.value("dadTransmits", row.dadTransmits);
  return row;
}

}  // namespace

// The pointer leads into the `interfaces` vector and is good only until an interface is added or
// removed. An unknown LUID gives nullptr.
SimInterface* SimNetworkState::find(Luid luid) {
  for (auto& entry : interfaces) {
    if (entry.row.luid == luid) return &entry;
  }
  return nullptr;
}

// The type must be set in the row beforehand, since it selects the counter and becomes part of the
// LUID.
void SimNetworkState::allocate(InterfaceRow& row) {
  row.index = nextIndex++;
  std::uint32_t& perType = nextLuidIndex[row.type];
  // operator[] creates a counter of 0 for a type not seen before; numbering starts at 1.
  if (perType == 0) perType = 1;
  // The type sits from bit 48 up and the counter in the 24 bits below it. The first interface of
  // type 6 gets 0x0006000001000000 and the second 0x0006000002000000. A counter of 2^24 or more
  // would run into the type.
  row.luid = (static_cast<Luid>(row.type) << 48) | (static_cast<Luid>(perType++) << 24);
}

// Tells whether anything was removed, so that the caller knows to write the state back. Interfaces
// without an owner are never taken.
bool SimNetworkState::pruneOrphans() {
  std::vector<Luid> gone;
  for (const auto& entry : interfaces) {
    if (entry.owner && !isAlive(*entry.owner)) gone.push_back(entry.row.luid);
  }
  if (gone.empty()) return false;
  // Goes by the collected list and not by isAlive() again, so interfaces and routes are removed by
  // the same answer even if a process ends meanwhile.
  const auto isGone = [&](Luid luid) { return std::find(gone.begin(), gone.end(), luid) != gone.end(); };
  std::erase_if(interfaces, [&](const SimInterface& entry) { return isGone(entry.row.luid); });
  std::erase_if(routes, [&](const RouteRow& route) { return isGone(route.luid); });
  return true;
}

json SimNetworkState::toJson() const {
  json perType = json::object();
  for (const auto& [type, next] : nextLuidIndex)
    perType[std::to_string(type)] = next;
  json list = json::array();
  for (const auto& entry : interfaces) {
    const InterfaceRow& row = entry.row;
    json item = {{"luid", row.luid},
                 {"index", row.index},
                 {"alias", row.alias},
                 {"description", row.description},
                 {"type", row.type},
                 {"operStatus", row.operStatus},
                 {"mtu", row.mtu},
                 {"hardware", row.hardware},
                 {"receiveLinkSpeed", row.receiveLinkSpeed},
                 {"transmitLinkSpeed", row.transmitLinkSpeed},
                 {"inOctets", row.inOctets},
                 {"outOctets", row.outOctets}};
    // The start time goes with the pid because the system may give the same pid to a later
    // process. An absent optional gets no key at all, not a null: fromJson tests for the key and
    // would fail on a null value.
    if (entry.owner) item["owner"] = {{"pid", entry.owner->pid}, {"startTime", entry.owner->startTime}};
    if (entry.ipv4) item["ipv4"] = ipInterfaceJson(*entry.ipv4);
    if (entry.ipv6) item["ipv6"] = ipInterfaceJson(*entry.ipv6);
    json addresses = json::array(), dns = json::array();
    for (const auto& address : entry.addresses)
      addresses.push_back(address.toString());
    for (const auto& server : entry.dns)
      dns.push_back(server.toString());
    item["addresses"] = addresses;
    item["dns"] = dns;
    item["searchDomains"] = entry.searchDomains;
    if (entry.server)
      item["server"] = {{"address", entry.server->address}, {"answers", entry.server->answers}};
    list.push_back(item);
  }
  json routeList = json::array();
  for (const auto& route : routes) {
    routeList.push_back({{"luid", route.luid},
                         {"destination", route.destination.toString()},
                         {"nextHop", route.nextHop.toString()},
                         {"metric", route.metric}});
  }
  return {{"nextIndex", nextIndex}, {"nextLuidIndex", perType}, {"interfaces", list}, {"routes", routeList}};
}

// Reads what toJson writes, and also shorter hand-written files: most fields have defaults, but an
// interface needs its LUID and a route its LUID, destination and next hop. The first bad entry
// gives an error and the part read so far is dropped.
Result<SimNetworkState> SimNetworkState::fromJson(const json& value) {
  try {
    SimNetworkState state;
    // Without this key numbering starts at 1, so a hand-written file that lists interfaces has to
    // set it, and nextLuidIndex likewise, beyond the numbers already used.
    state.nextIndex = value.value("nextIndex", 1u);
    // Kept in a named variable because items() only refers to the object, and a temporary could be
    // gone before the loop runs.
    const json perType = value.value("nextLuidIndex", json::object());
    for (const auto& [type, next] : perType.items()) {
      state.nextLuidIndex[static_cast<std::uint32_t>(std::stoul(type))] = next.get<std::uint32_t>();
    }
    for (const auto& item : value.value("interfaces", json::array())) {
      SimInterface entry;
      InterfaceRow& row = entry.row;
      // Read first, since the settings of both families below are given this LUID.
      row.luid = item.at("luid").get<Luid>();
      row.index = item.value("index", 0u);
      row.alias = item.value("alias", "");
      row.description = item.value("description", "");
      row.type = item.value("type", kIfTypeEthernet);
      row.operStatus = item.value("operStatus", kOperStatusUp);
      row.mtu = item.value("mtu", 1500u);
      row.hardware = item.value("hardware", false);
      row.receiveLinkSpeed = item.value("receiveLinkSpeed", std::uint64_t{0});
      row.transmitLinkSpeed = item.value("transmitLinkSpeed", std::uint64_t{0});
      row.inOctets = item.value("inOctets", std::uint64_t{0});
      row.outOctets = item.value("outOctets", std::uint64_t{0});
      if (item.contains("owner")) {
        entry.owner = ProcessIdentity{item["owner"].at("pid").get<int>(),
                                      item["owner"].at("startTime").get<std::uint64_t>()};
      }
      if (item.contains("ipv4")) entry.ipv4 = ipInterfaceFrom(item["ipv4"], row.luid, Family::v4);
      if (item.contains("ipv6")) entry.ipv6 = ipInterfaceFrom(item["ipv6"], row.luid, Family::v6);
      for (const auto& text : item.value("addresses", json::array())) {
        const auto prefix = IpPrefix::parse(text.get<std::string>());
        // A failed parse gives no exception, so it is checked here and the error names the text at
        // fault.
        if (!prefix) return Error("simulated network: bad address " + text.get<std::string>());
        entry.addresses.push_back(*prefix);
      }
      for (const auto& text : item.value("dns", json::array())) {
        const auto server = IpAddress::parse(text.get<std::string>());
        if (!server) return Error("simulated network: bad DNS server " + text.get<std::string>());
        entry.dns.push_back(*server);
      }
      entry.searchDomains = item.value("searchDomains", std::vector<std::string>{});
      // A "server" that is not an object is passed over without an error, unlike a malformed
      // owner.
      if (const auto server = item.find("server"); server != item.end() && server->is_object())
        entry.server = SimServer{server->value("address", ""), server->value("answers", true)};
      state.interfaces.push_back(std::move(entry));
    }
    for (const auto& item : value.value("routes", json::array())) {
      RouteRow route;
      route.luid = item.at("luid").get<Luid>();
      const auto destination = IpPrefix::parse(item.at("destination").get<std::string>());
      const auto nextHop = IpAddress::parse(item.at("nextHop").get<std::string>());
      if (!destination || !nextHop) return Error("simulated network: bad route " + item.dump());
      route.destination = *destination;
      route.nextHop = *nextHop;
      route.metric = item.value("metric", 0u);
      state.routes.push_back(route);
    }
    return state;
  } catch (const json::exception& error) {
    return Error(std::string("simulated network: ") + error.what());
  } catch (const std::exception& error) {
    return Error(std::string("simulated network: ") + error.what());
  }
}

// Builds a machine with a loopback and one Ethernet interface. For each, the type is set before
// allocate() and the settings and routes come after it, because they copy the LUID it assigns.
SimNetworkState SimNetworkState::seed() {
  SimNetworkState state;

  SimInterface loopback;
  loopback.row.alias = "Loopback Pseudo-Interface 1";
  loopback.row.description = "Software Loopback Interface 1";
  loopback.row.type = kIfTypeSoftwareLoopback;
  // The largest 32-bit value, so in effect the loopback has no packet size limit.
  loopback.row.mtu = 4294967295u;
  loopback.row.receiveLinkSpeed = loopback.row.transmitLinkSpeed = 1'073'741'824;
  state.allocate(loopback.row);
  loopback.ipv4 = defaultIpInterface(loopback.row.luid, Family::v4, 4294967295u, 75);
  loopback.ipv6 = defaultIpInterface(loopback.row.luid, Family::v6, 4294967295u, 75);
  // Dereferenced without a check because these are fixed, well-formed literals; text from a file
  // goes through the checks in fromJson.
  loopback.addresses = {*IpPrefix::parse("127.0.0.1/8"), *IpPrefix::parse("::1/128")};
  state.interfaces.push_back(loopback);

  SimInterface ethernet;
  ethernet.row.alias = "Ethernet";
  ethernet.row.description = "Simulated Ethernet Adapter";
  ethernet.row.type = kIfTypeEthernet;
  ethernet.row.mtu = 1500;
  ethernet.row.hardware = true;
  ethernet.row.receiveLinkSpeed = ethernet.row.transmitLinkSpeed = 1'000'000'000;
  state.allocate(ethernet.row);
  ethernet.ipv4 = defaultIpInterface(ethernet.row.luid, Family::v4, 1500, 25);
  ethernet.ipv6 = defaultIpInterface(ethernet.row.luid, Family::v6, 1500, 25);
  ethernet.addresses = {*IpPrefix::parse("192.168.1.10/24"), *IpPrefix::parse("fe80::10/64")};
  ethernet.dns = {*IpAddress::parse("192.168.1.1")};
  state.interfaces.push_back(ethernet);

  // The default route through the gateway, which is also the DNS server above. No IPv6 route is
  // seeded.
  state.routes.push_back(
      {ethernet.row.luid, *IpPrefix::parse("0.0.0.0/0"), *IpAddress::parse("192.168.1.1"), 0});
  state.routes.push_back(
      {ethernet.row.luid, *IpPrefix::parse("192.168.1.0/24"), *IpAddress::parse("0.0.0.0"), 256});
  return state;
}

}  // namespace brenvik::sim
