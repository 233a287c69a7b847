/*
 * Serves each query or change of the network as one pass through run(): lock the machine, load the
 * state file, drop interfaces whose process is gone, let a planned fault answer, else run the
 * operation's lambda, and write the file back when the modified flag is set. No network state
 * stays in memory between calls, so results are copied out of the lambda before the loaded state
 * goes away. The fault list is a second file under the same lock; addFault and clearFaults edit it
 * without passing through run(), so no fault can answer them.
 */
#include "service/platform/sim/sim_network.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fmt/format.h>

#include "service/common/write_all.h"

namespace brenvik::sim {

namespace {

using nlohmann::json;

// Carries kErrorNotFound so that callers can tell a missing interface, setting or route from other
// failures by its code.
Error notFound() {
  return Error("element not found", kErrorNotFound);
}

// Gives nullopt when the file cannot be opened, which the loaders take as "not there". An empty
// file gives an empty string instead, so an empty network.json fails to parse and is not replaced
// by the seed.
std::optional<std::string> readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Writes a sibling file and renames it over the target, so a reader finds either the old text or
// the new one, never half of it. The temporary name is fixed, so two writers of one path would
// collide; callers hold the MachineLock for that reason. A leftover of an earlier failure is
// truncated by the next write.
Status writeFileAtomically(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".tmp";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return wrap("simulated network", Error::fromErrno(errno));
  if (writeAll(fd, text) != text.size()) {
    // Saved first because close() may overwrite errno.
    const int saved = errno;
    close(fd);
    return wrap("simulated network", Error::fromErrno(saved));
  }
  close(fd);
  if (rename(temporary.c_str(), path.c_str()) != 0) return wrap("simulated network", Error::fromErrno(errno));
  return {};
}

// An exclusive hold of the machine's lock file; flock works between processes and between
// threads alike because every hold opens the file anew.
class MachineLock {
public:
  // Blocks until the lock is free. The constructor does not throw on a failed open or flock but
  // keeps the error, so a caller has to check error() before touching the folder's files.
  explicit MachineLock(const std::string& dir) {
    std::error_code ignored;
    // A failure here needs no report of its own: without the folder the open below fails and gives
    // the reason.
    std::filesystem::create_directories(dir, ignored);
    // O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor, which would hold
    // the lock past this object's life.
    _fd = open((dir + "/network.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (_fd < 0) {
      _error = wrap("simulated network lock", Error::fromErrno(errno));
      return;
    }
    // A signal can interrupt the wait; only then is it tried again. On another error the
    // descriptor stays open until the destructor closes it.
    while (flock(_fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        _error = wrap("simulated network lock", Error::fromErrno(errno));
        return;
      }
    }
  }
  ~MachineLock() {
    if (_fd >= 0) close(_fd);  // closing releases the lock
  }
  // A copy would close the same descriptor twice and give up the lock while the other object still
  // counts on it.
  MachineLock(const MachineLock&) = delete;
  MachineLock& operator=(const MachineLock&) = delete;
  const std::optional<Error>& error() const { return _error; }

private:
  int _fd = -1;
  std::optional<Error> _error;
};

// Sets `created` when network.json was not there, whether the state then comes from seed.json or
// from the built-in seed. run() passes its modified flag here, so a new state is written at once
// and seed.json is not consulted again while network.json exists.
Result<SimNetworkState> loadState(const std::string& dir, bool& created) {
  created = false;
  auto text = readFile(dir + "/network.json");
  if (!text) {
    created = true;
    text = readFile(dir + "/seed.json");
    if (!text) return SimNetworkState::seed();
  }
  // With exceptions turned off, bad JSON comes back as a discarded value, which has to be tested
  // before use.
  const json value = json::parse(*text, nullptr, false);
  if (value.is_discarded()) return Error("simulated network: the state file does not read as JSON");
  return SimNetworkState::fromJson(value);
}

// A missing file means no faults. One entry that SimFault::fromJson rejects with a JSON exception
// fails the whole list, and with it the call that asked.
Result<std::vector<SimFault>> loadFaults(const std::string& dir) {
  std::vector<SimFault> faults;
  const auto text = readFile(dir + "/faults.json");
  if (!text) return faults;
  const json value = json::parse(*text, nullptr, false);
  // Also catches text that is not JSON at all, since a discarded value is not an array.
  if (!value.is_array()) return Error("simulated network: faults.json is not a JSON list");
  try {
    for (const auto& item : value)
      faults.push_back(SimFault::fromJson(item));
  } catch (const json::exception& error) {
    return Error(std::string("simulated network: faults.json: ") + error.what());
  }
  return faults;
}

Status saveFaults(const std::string& dir, const std::vector<SimFault>& faults) {
  json list = json::array();
  for (const auto& fault : faults)
    list.push_back(fault.toJson());
  return writeFileAtomically(dir + "/faults.json", list.dump(2) + "\n");
}

bool sameFamily(const IpPrefix& prefix, Family family) {
  return familyOf(prefix.address()) == family;
}

}  // namespace

SimNetwork::SimNetwork(std::string dir) : _dir(std::move(dir)) {}

// An empty ZELMOR_SIM_DIR counts as unset, and an XDG_RUNTIME_DIR that is not an absolute path is
// passed over. The last resort carries the effective user id, for example /tmp/zelmor-sim-1000, so
// that users do not share a folder. Processes meant to see one network must come to the same
// answer here.
std::string SimNetwork::defaultDir() {
  if (const char* dir = std::getenv("ZELMOR_SIM_DIR"); dir != nullptr && *dir != '\0') return dir;
  if (geteuid() == 0) return "/run/zelmor/sim";
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/') {
    return std::string(runtime) + "/zelmor/sim";
  }
  return fmt::format("/tmp/zelmor-sim-{}", geteuid());
}

std::string SimNetwork::dir() const {
  return _dir.empty() ? defaultDir() : _dir;
}

// The lock is held from before the load until after the write, so no other process can change the
// state in between. `body` must not call another operation of this folder: each one opens the lock
// file anew, and flock would then wait for the hold this call already has. References into the
// state must not outlive `body`.
Status SimNetwork::run(const std::string& op, std::optional<Family> family, std::optional<Luid> luid,
                       const std::function<Status(SimNetworkState&, bool& modified)>& body,
                       std::optional<std::string> alias) {
  const std::string folder = dir();
  MachineLock lock(folder);
  if (lock.error()) return *lock.error();
  bool modified = false;
  // `modified` may already be true when `body` starts, after a first load or a pruning. A body
  // that fails halfway could therefore still have its partial changes written, which is why the
  // operations check their input before they alter anything.
  auto loaded = loadState(folder, modified);
  if (!loaded) return loaded.error();
  SimNetworkState& state = loaded.value();
  // Done before the alias lookup and the body, so neither meets an interface whose owner has gone.
  if (state.pruneOrphans()) modified = true;

  auto faults = loadFaults(folder);
  if (!faults) return faults.error();
  // The alias given by the caller stands when there is no LUID or the LUID is unknown; otherwise
  // the alias of the interface found replaces it.
  FaultQuery asked{op, family, std::move(alias)};
  if (luid) {
    if (const SimInterface* entry = state.find(*luid)) asked.alias = entry->row.alias;
  }
  bool faultsChanged = false;
  std::optional<Error> injected = takeFault(faults.value(), asked, faultsChanged);
  // Saved before the body runs, so what takeFault changed in the list stays changed even if the
  // operation itself then fails.
  if (faultsChanged) {
    if (auto saved = saveFaults(folder, faults.value()); !saved) return saved;
  }
  // A fault replaces the body entirely, but the write below still happens when loading or pruning
  // set the flag.
  Status result = injected ? Status(*injected) : body(state, modified);
  if (modified) {
    // A failed write outranks the body's result: the caller must not be told of a success that is
    // not on disk.
    if (auto saved = writeFileAtomically(folder + "/network.json", state.toJson().dump(2) + "\n"); !saved) {
      return saved;
    }
  }
  return result;
}

Result<std::vector<InterfaceRow>> SimNetwork::interfaces() {
  std::vector<InterfaceRow> rows;
  auto status = run("interfaces", std::nullopt, std::nullopt, [&](SimNetworkState& state, bool&) -> Status {
    for (const auto& entry : state.interfaces)
      rows.push_back(entry.row);
    return {};
  });
  if (!status) return status.error();
  return rows;
}

// The row is copied inside the lambda because `entry` points into a state that is destroyed when
// run() returns.
Result<InterfaceRow> SimNetwork::interfaceRow(Luid luid) {
  InterfaceRow row;
  auto status = run("interfaceRow", std::nullopt, luid, [&](SimNetworkState& state, bool&) -> Status {
    const SimInterface* entry = state.find(luid);
    if (entry == nullptr) return notFound();
    row = entry->row;
    return {};
  });
  if (!status) return status.error();
  return row;
}

Result<std::vector<UnicastAddress>> SimNetwork::unicastAddresses(std::optional<Family> family) {
  std::vector<UnicastAddress> addresses;
  auto status = run("unicastAddresses", family, std::nullopt, [&](SimNetworkState& state, bool&) -> Status {
    // IPv4 addresses of every interface first, then IPv6, as the platform's table lists them.
    for (const Family pass : {Family::v4, Family::v6}) {
      // A given family skips the other pass; without one, both passes run and an interface with
      // both kinds of address appears in each.
      if (family && *family != pass) continue;
      for (const auto& entry : state.interfaces) {
        for (const auto& address : entry.addresses) {
          if (sameFamily(address, pass)) addresses.push_back({entry.row.luid, address});
        }
      }
    }
    return {};
  });
  if (!status) return status.error();
  return addresses;
}

// Gives the not-found error in two cases: no such interface, or an interface without settings for
// this family, as removeIpInterface leaves it.
Result<IpInterfaceRow> SimNetwork::ipInterface(Luid luid, Family family) {
  IpInterfaceRow row;
  auto status = run("ipInterface", family, luid, [&](SimNetworkState& state, bool&) -> Status {
    const SimInterface* entry = state.find(luid);
    if (entry == nullptr) return notFound();
    const auto& settings = family == Family::v4 ? entry->ipv4 : entry->ipv6;
    if (!settings) return notFound();
    row = *settings;
    return {};
  });
  if (!status) return status.error();
  return row;
}

Status SimNetwork::setIpInterface(const IpInterfaceRow& row) {
  return run("setIpInterface", row.family, row.luid, [&](SimNetworkState& state, bool& modified) -> Status {
    SimInterface* entry = state.find(row.luid);
    if (entry == nullptr) return notFound();
    auto& settings = row.family == Family::v4 ? entry->ipv4 : entry->ipv6;
    if (!settings) return notFound();
    // Replaces the whole row, so a caller that wants to change one field reads the row with
    // ipInterface first. Settings that were removed are not brought back by this call.
    settings = row;
    modified = true;
    return {};
  });
}

Result<std::vector<RouteRow>> SimNetwork::routes(Family family) {
  std::vector<RouteRow> rows;
  auto status = run("routes", family, std::nullopt, [&](SimNetworkState& state, bool&) -> Status {
    for (const auto& route : state.routes) {
      if (sameFamily(route.destination, family)) rows.push_back(route);
    }
    return {};
  });
  if (!status) return status.error();
  return rows;
}

Status SimNetwork::addRoute(const RouteRow& route) {
  const Family family = familyOf(route.destination.address());
  return run("addRoute", family, route.luid, [&](SimNetworkState& state, bool& modified) -> Status {
    if (state.find(route.luid) == nullptr) return notFound();
    for (const auto& existing : state.routes) {
      if (existing.luid == route.luid && existing.destination == route.destination &&
          existing.nextHop == route.nextHop) {
        return Error("object already exists", kErrorAlreadyExists);
      }
    }
    state.routes.push_back(route);
    modified = true;
    return {};
  });
}

// Removes one route at most. Without a next hop, the first listed route to that destination on the
// interface goes and others to it remain.
Status SimNetwork::deleteRoute(Luid luid, const IpPrefix& destination, std::optional<IpAddress> nextHop) {
  const Family family = familyOf(destination.address());
  return run("deleteRoute", family, luid, [&](SimNetworkState& state, bool& modified) -> Status {
    for (auto it = state.routes.begin(); it != state.routes.end(); ++it) {
      if (it->luid == luid && it->destination == destination && (!nextHop || it->nextHop == *nextHop)) {
        // Erasing invalidates the iterator, so the loop must end here.
        state.routes.erase(it);
        modified = true;
        return {};
      }
    }
    return notFound();
  });
}

// Replaces the interface's addresses of one family and leaves the other family alone; an empty
// list clears the family. One address that is invalid or of the wrong family refuses the whole
// list before anything is erased.
Status SimNetwork::setAddresses(Luid luid, Family family, const std::vector<IpPrefix>& addresses) {
  return run("setAddresses", family, luid, [&](SimNetworkState& state, bool& modified) -> Status {
    SimInterface* entry = state.find(luid);
    if (entry == nullptr) return notFound();
    for (const auto& address : addresses) {
      if (!address.valid() || !sameFamily(address, family)) return Error("invalid parameter", EINVAL);
    }
    std::erase_if(entry->addresses, [&](const IpPrefix& address) { return sameFamily(address, family); });
    entry->addresses.insert(entry->addresses.end(), addresses.begin(), addresses.end());
    modified = true;
    return {};
  });
}

// Works like setAddresses: the interface's routes of this family are exchanged as a set, while
// those of other interfaces and of the other family stay.
Status SimNetwork::setRoutes(Luid luid, Family family, const std::vector<RouteRow>& routes) {
  return run("setRoutes", family, luid, [&](SimNetworkState& state, bool& modified) -> Status {
    if (state.find(luid) == nullptr) return notFound();
    for (const auto& route : routes) {
      if (!route.destination.valid() || !sameFamily(route.destination, family))
        return Error("invalid parameter", EINVAL);
    }
    std::erase_if(state.routes, [&](const RouteRow& route) {
      return route.luid == luid && sameFamily(route.destination, family);
    });
    for (RouteRow route : routes) {
      // The interface named in the call wins over whatever LUID the given row carries.
      route.luid = luid;
      state.routes.push_back(route);
    }
    modified = true;
    return {};
  });
}

Result<std::vector<IpAddress>> SimNetwork::dnsServers(Luid luid) {
  std::vector<IpAddress> servers;
  auto status = run("dnsServers", std::nullopt, luid, [&](SimNetworkState& state, bool&) -> Status {
    const SimInterface* entry = state.find(luid);
    if (entry == nullptr) return notFound();
    // Two passes put IPv4 servers before IPv6 ones and keep the stored order within each family,
    // whichever family was set first.
    for (const auto& server : entry->dns) {
      if (server.is4()) servers.push_back(server);
    }
    for (const auto& server : entry->dns) {
      if (server.is6()) servers.push_back(server);
    }
    return {};
  });
  if (!status) return status.error();
  return servers;
}

// Only the servers of `family` are replaced. The search domains are held once per interface, so
// the list given here takes the place of the one set with the other family.
Status SimNetwork::setDnsServers(Luid luid, Family family, const std::vector<IpAddress>& servers,
                                 const std::vector<std::string>& searchDomains) {
  return run("setDnsServers", family, luid, [&](SimNetworkState& state, bool& modified) -> Status {
    SimInterface* entry = state.find(luid);
    if (entry == nullptr) return notFound();
    for (const auto& server : servers) {
      if (familyOf(server) != family) return Error("invalid parameter", EINVAL);
    }
    std::erase_if(entry->dns, [&](const IpAddress& server) { return familyOf(server) == family; });
    entry->dns.insert(entry->dns.end(), servers.begin(), servers.end());
    entry->searchDomains = searchDomains;
    modified = true;
    return {};
  });
}

// Runs under the operation name "createAdapter", so a fault planned for that name also answers
// direct calls of this method. The alias is handed to run() because the interface has no LUID yet
// by which it could be looked up.
Result<InterfaceRow> SimNetwork::addInterface(SimInterface entry, bool ownedByThisProcess) {
  InterfaceRow row;
  auto status = run(
      "createAdapter", std::nullopt, std::nullopt,
      [&](SimNetworkState& state, bool& modified) -> Status {
        // Overwrites any index and LUID in the given row, so the settings below take their LUID
        // from it only afterwards.
        state.allocate(entry.row);
        if (entry.ipv4) entry.ipv4->luid = entry.row.luid, entry.ipv4->family = Family::v4;
        if (entry.ipv6) entry.ipv6->luid = entry.row.luid, entry.ipv6->family = Family::v6;
        if (ownedByThisProcess) entry.owner = currentProcess();
        // Must come before the move, which leaves `entry` without its contents.
        row = entry.row;
        state.interfaces.push_back(std::move(entry));
        modified = true;
        return {};
      },
      entry.row.alias);
  if (!status) return status.error();
  return row;
}

Result<InterfaceRow> SimNetwork::createAdapter(const std::string& alias, const std::string& description,
                                               std::uint32_t mtu) {
  SimInterface entry;
  entry.row.alias = alias;
  entry.row.description = description;
  entry.row.type = kIfTypePropVirtual;
  entry.row.mtu = mtu;
  entry.row.receiveLinkSpeed = entry.row.transmitLinkSpeed = 100'000'000'000;
  IpInterfaceRow settings;
  settings.nlMtu = mtu;
  settings.metric = 5;
  // Both families start from the same values; addInterface fills in the LUID and family of each
  // copy.
  entry.ipv4 = settings;
  entry.ipv6 = settings;
  return addInterface(std::move(entry), true);
}

Status SimNetwork::removeInterface(Luid luid) {
  return run("removeInterface", std::nullopt, luid, [&](SimNetworkState& state, bool& modified) -> Status {
    if (state.find(luid) == nullptr) return notFound();
    std::erase_if(state.interfaces, [&](const SimInterface& entry) { return entry.row.luid == luid; });
    // Routes refer to their interface by LUID, so they would otherwise point to nothing.
    std::erase_if(state.routes, [&](const RouteRow& route) { return route.luid == luid; });
    modified = true;
    return {};
  });
}

// Finding none is a success with 0. It shares the operation name "removeInterface" with the method
// above, so faults for that name apply to both.
Result<int> SimNetwork::removeUnheldInterfaces(const std::string& alias) {
  int removed = 0;
  auto status = run(
      "removeInterface", std::nullopt, std::nullopt,
      [&](SimNetworkState& state, bool& modified) -> Status {
        std::vector<Luid> gone;
        for (const SimInterface& entry : state.interfaces) {
          // run() has already pruned interfaces of dead processes, so an owner found here is one
          // that still counts as alive. The LUIDs are collected first because erasing would
          // disturb this loop.
          if (entry.row.alias == alias && !entry.owner) gone.push_back(entry.row.luid);
        }
        for (const Luid luid : gone) {
          std::erase_if(state.interfaces, [&](const SimInterface& entry) { return entry.row.luid == luid; });
          std::erase_if(state.routes, [&](const RouteRow& route) { return route.luid == luid; });
        }
        removed = static_cast<int>(gone.size());
        modified = removed > 0;
        return {};
      },
      alias);
  if (!status) return status.error();
  return removed;
}

Status SimNetwork::setOperStatus(Luid luid, std::uint32_t status) {
  return run("setOperStatus", std::nullopt, luid, [&](SimNetworkState& state, bool& modified) -> Status {
    SimInterface* entry = state.find(luid);
    if (entry == nullptr) return notFound();
    entry->row.operStatus = status;
    modified = true;
    return {};
  });
}

// The amounts are added to the stored totals: counters of 100 and 40 become 150 and 50 after a
// call with 50 and 10.
Status SimNetwork::addTraffic(Luid luid, std::uint64_t received, std::uint64_t sent) {
  return run("addTraffic", std::nullopt, luid, [&](SimNetworkState& state, bool& modified) -> Status {
    SimInterface* entry = state.find(luid);
    if (entry == nullptr) return notFound();
    entry->row.inOctets += received;
    entry->row.outOctets += sent;
    modified = true;
    return {};
  });
}

// Drops only the family's settings; its addresses and routes stay listed. Removing them a second
// time also succeeds.
Status SimNetwork::removeIpInterface(Luid luid, Family family) {
  return run("removeIpInterface", family, luid, [&](SimNetworkState& state, bool& modified) -> Status {
    SimInterface* entry = state.find(luid);
    if (entry == nullptr) return notFound();
    (family == Family::v4 ? entry->ipv4 : entry->ipv6).reset();
    modified = true;
    return {};
  });
}

Status SimNetwork::setServer(Luid luid, const SimServer& server) {
  return run("setServer", std::nullopt, luid, [&](SimNetworkState& state, bool& modified) -> Status {
    SimInterface* entry = state.find(luid);
    if (entry == nullptr) return notFound();
    entry->server = server;
    modified = true;
    return {};
  });
}

// New faults go to the end of the list, behind those already waiting.
Status SimNetwork::addFault(const SimFault& fault) {
  const std::string folder = dir();
  MachineLock lock(folder);
  if (lock.error()) return *lock.error();
  auto faults = loadFaults(folder);
  if (!faults) return faults.error();
  faults.value().push_back(fault);
  return saveFaults(folder, faults.value());
}

// Writes an empty list without reading the old one, so it also works when faults.json cannot be
// parsed and makes other calls fail.
Status SimNetwork::clearFaults() {
  const std::string folder = dir();
  MachineLock lock(folder);
  if (lock.error()) return *lock.error();
  return saveFaults(folder, {});
}

// The copy is taken after pruning and can be used without the lock, but it does not follow later
// changes.
Result<SimNetworkState> SimNetwork::state() {
  SimNetworkState copy;
  auto status = run("state", std::nullopt, std::nullopt, [&](SimNetworkState& state, bool&) -> Status {
    copy = state;
    return {};
  });
  if (!status) return status.error();
  return copy;
}

// The present state is still loaded first, so it has to be readable. Interfaces in the replacement
// whose owner is dead disappear at the next call.
Status SimNetwork::replaceState(const SimNetworkState& replacement) {
  return run("replaceState", std::nullopt, std::nullopt,
             [&](SimNetworkState& state, bool& modified) -> Status {
               state = replacement;
               modified = true;
               return {};
             });
}

}  // namespace brenvik::sim

namespace brenvik {

// Built on first use, with no folder given, so the folder is worked out anew at each call.
NetStack& systemNetStack() {
  static sim::SimNetwork network;
  return network;
}

}  // namespace brenvik
