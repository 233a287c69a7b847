#include "service/platform/sim/sim_filter_engine.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <type_traits>

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include "service/platform/sim/process_identity.h"
#include "service/platform/sim/sim_token.h"

namespace brenvik::sim {

namespace {

bool isV6(FilterLayer layer) {
  return layer == FilterLayer::connectV6 || layer == FilterLayer::recvAcceptV6;
}

FilterLayer layerOf(const Packet& packet) {
  const bool v6 = packet.remote.is6();
  if (packet.direction == Direction::outbound) return v6 ? FilterLayer::connectV6 : FilterLayer::connectV4;
  return v6 ? FilterLayer::recvAcceptV6 : FilterLayer::recvAcceptV4;
}

const char* layerName(FilterLayer layer) {
  switch (layer) {
    case FilterLayer::connectV4:
      return "ALE_AUTH_CONNECT_V4";
    case FilterLayer::recvAcceptV4:
      return "ALE_AUTH_RECV_ACCEPT_V4";
    case FilterLayer::connectV6:
      return "ALE_AUTH_CONNECT_V6";
    case FilterLayer::recvAcceptV6:
      return "ALE_AUTH_RECV_ACCEPT_V6";
  }
  return "?";
}

const char* fieldName(ConditionField field) {
  switch (field) {
    case ConditionField::appId:
      return "ALE_APP_ID";
    case ConditionField::userId:
      return "ALE_USER_ID";
    case ConditionField::flags:
      return "FLAGS";
    case ConditionField::localInterface:
      return "IP_LOCAL_INTERFACE";
    case ConditionField::protocol:
      return "IP_PROTOCOL";
    case ConditionField::localPort:
      return "IP_LOCAL_PORT";
    case ConditionField::remotePort:
      return "IP_REMOTE_PORT";
    case ConditionField::remoteAddress:
      return "IP_REMOTE_ADDRESS";
    case ConditionField::localAddress:
      return "IP_LOCAL_ADDRESS";
  }
  return "?";
}

template <typename T>
bool holds(const ConditionValue& value) {
  return std::holds_alternative<T>(value);
}

// Whether the value's data type is one that the field takes on the layer.
bool typeFits(FilterLayer layer, const FilterCondition& condition) {
  const ConditionValue& v = condition.value;
  switch (condition.field) {
    case ConditionField::appId:
      return holds<ByteBlob>(v);
    case ConditionField::userId:
      return holds<SecurityDescriptor>(v);
    case ConditionField::flags:
      return holds<std::uint32_t>(v);
    case ConditionField::localInterface:
      return holds<std::uint64_t>(v);
    case ConditionField::protocol:
      return holds<std::uint8_t>(v);
    case ConditionField::localPort:
    case ConditionField::remotePort:
      return holds<std::uint16_t>(v);
    case ConditionField::remoteAddress:
    case ConditionField::localAddress:
      return isV6(layer) ? holds<ByteArray16>(v) || holds<V6AddrMask>(v)
                         : holds<std::uint32_t>(v) || holds<V4AddrMask>(v);
  }
  return false;
}

std::uint32_t v4Number(const IpAddress& address) {
  const std::string_view b = address.bytes();
  std::uint32_t n = 0;
  for (char c : b)
    n = (n << 8) | static_cast<unsigned char>(c);
  return n;
}

ByteArray16 v6Bytes(const IpAddress& address) {
  ByteArray16 bytes{};
  const std::string_view b = address.bytes();
  std::copy(b.begin(), b.end(), bytes.begin());
  return bytes;
}

bool isLoopback(const IpAddress& address) {
  if (address.is4()) return (v4Number(address) >> 24) == 127;
  if (address.is6()) return address == IpAddress::parse("::1");
  return false;
}

bool v6InPrefix(const ByteArray16& address, const V6AddrMask& mask) {
  for (int bit = 0; bit < mask.prefixLength && bit < 128; ++bit) {
    const auto byte = static_cast<std::size_t>(bit / 8);
    const int shift = 7 - bit % 8;
    if (((address[byte] >> shift) & 1) != ((mask.address[byte] >> shift) & 1)) return false;
  }
  return true;
}

// A token matches a user condition when one of its enabled groups is granted the match right.
bool tokenMatches(const std::vector<TokenGroup>& groups, const SecurityDescriptor& descriptor) {
  if (!descriptor.daclPresent) return true;  // no DACL grants everyone
  for (const TokenGroup& group : groups) {
    if ((group.attributes & kGroupEnabled) == 0) continue;
    for (const AccessEntry& entry : descriptor.dacl) {
      if (entry.trustee != group.sid) continue;
      if (entry.mode == AccessMode::deny && (entry.access & kFwpActrlMatchFilter)) return false;
      if (entry.mode == AccessMode::grant && (entry.access & kFwpActrlMatchFilter)) return true;
    }
  }
  return false;
}

bool addressMatches(const ConditionValue& value, const IpAddress& address) {
  if (const auto* n = std::get_if<std::uint32_t>(&value)) return address.is4() && v4Number(address) == *n;
  if (const auto* m = std::get_if<V4AddrMask>(&value))
    return address.is4() && (v4Number(address) & m->mask) == (m->address & m->mask);
  if (const auto* a = std::get_if<ByteArray16>(&value)) return address.is6() && v6Bytes(address) == *a;
  if (const auto* m = std::get_if<V6AddrMask>(&value))
    return address.is6() && v6InPrefix(v6Bytes(address), *m);
  return false;
}

template <typename T>
bool equalTo(const ConditionValue& value, T actual) {
  const auto* wanted = std::get_if<T>(&value);
  return wanted && *wanted == actual;
}

bool conditionMatches(const FilterCondition& condition, const Packet& packet) {
  const bool icmp = packet.protocol == 1 || packet.protocol == 58;
  const std::uint16_t localPort = icmp ? packet.icmpType : packet.localPort;
  const std::uint16_t remotePort = icmp ? packet.icmpCode : packet.remotePort;
  switch (condition.field) {
    case ConditionField::appId:
      return equalTo<ByteBlob>(condition.value, packet.process.appId);
    case ConditionField::userId:
      return tokenMatches(packet.process.groups, std::get<SecurityDescriptor>(condition.value));
    case ConditionField::flags: {
      const std::uint32_t flags = isLoopback(packet.remote) ? kConditionFlagIsLoopback : 0;
      const std::uint32_t wanted = std::get<std::uint32_t>(condition.value);
      return condition.match == MatchType::flagsAllSet ? (flags & wanted) == wanted : flags == wanted;
    }
    case ConditionField::localInterface:
      return equalTo<std::uint64_t>(condition.value, packet.interface);
    case ConditionField::protocol:
      return equalTo<std::uint8_t>(condition.value, packet.protocol);
    case ConditionField::localPort:
      return equalTo<std::uint16_t>(condition.value, localPort);
    case ConditionField::remotePort:
      return equalTo<std::uint16_t>(condition.value, remotePort);
    case ConditionField::remoteAddress:
      return addressMatches(condition.value, packet.remote);
    case ConditionField::localAddress:
      return addressMatches(condition.value, packet.local);
  }
  return false;
}

// Conditions on one field match when any of them does; all fields must match.
bool filterMatches(const Filter& filter, const Packet& packet) {
  std::map<ConditionField, bool> fields;
  for (const FilterCondition& condition : filter.conditions) {
    bool& matched = fields[condition.field];
    matched = matched || conditionMatches(condition, packet);
  }
  return std::all_of(fields.begin(), fields.end(), [](const auto& entry) { return entry.second; });
}

nlohmann::ordered_json valueJson(const ConditionValue& value) {
  return std::visit(
      [](const auto& v) -> nlohmann::ordered_json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::uint8_t>)
          return {{"type", "UINT8"}, {"value", v}};
        else if constexpr (std::is_same_v<T, std::uint16_t>)
          return {{"type", "UINT16"}, {"value", v}};
        else if constexpr (std::is_same_v<T, std::uint32_t>)
          return {{"type", "UINT32"}, {"value", v}};
        else if constexpr (std::is_same_v<T, std::uint64_t>)
          return {{"type", "UINT64"}, {"value", v}};
        else if constexpr (std::is_same_v<T, ByteArray16>)
          return {{"type", "BYTE_ARRAY16"}, {"value", IpAddress::v6(v).toString()}};
        else if constexpr (std::is_same_v<T, ByteBlob>)
          return {{"type", "BYTE_BLOB"}, {"value", std::string(v.begin(), v.end())}};
        else if constexpr (std::is_same_v<T, SecurityDescriptor>) {
          nlohmann::ordered_json entries = nlohmann::ordered_json::array();
          for (const AccessEntry& entry : v.dacl)
            entries.push_back({{"sid", entry.trustee.toString()}, {"access", entry.access}});
          return {{"type", "SECURITY_DESCRIPTOR"}, {"dacl", entries}};
        } else if constexpr (std::is_same_v<T, V4AddrMask>) {
          return {{"type", "V4_ADDR_MASK"}, {"address", v.address}, {"mask", v.mask}};
        } else {
          return {{"type", "V6_ADDR_MASK"},
                  {"address", IpAddress::v6(v.address).toString()},
                  {"prefixLength", v.prefixLength}};
        }
      },
      value);
}

}  // namespace

SimFilterEngine::SimFilterEngine(std::string mirrorDir) : _mirrorDir(std::move(mirrorDir)) {}

void SimFilterEngine::loadFaultFile() {
  if (_mirrorDir.empty()) return;
  const std::string path = _mirrorDir + "/filter-faults.json";
  std::ifstream in(path);
  if (!in) return;
  const auto list = nlohmann::json::parse(in, nullptr, false);
  in.close();
  // Taken once: the faults now belong to this engine, as those a test asks for directly.
  std::remove(path.c_str());
  if (!list.is_array()) return;
  for (const auto& item : list) {
    if (!item.is_object() || !item.contains("op") || !item["op"].is_string()) continue;
    _faults.push_back(
        {item["op"].get<std::string>(), item.value("skip", 0), item.value("code", kErrorAccessDenied)});
  }
}

std::optional<PlatformCode> SimFilterEngine::takeFault(const std::string& op) {
  loadFaultFile();
  for (auto it = _faults.begin(); it != _faults.end(); ++it) {
    if (it->op != op) continue;
    if (it->skip > 0) {
      --it->skip;
      return std::nullopt;
    }
    const PlatformCode code = it->code;
    _faults.erase(it);
    return code;
  }
  return std::nullopt;
}

void SimFilterEngine::failCall(const std::string& op, int skip, PlatformCode code) {
  std::lock_guard lock(_mutex);
  _faults.push_back({op, skip, code});
}

SimFilterEngine::Session* SimFilterEngine::find(EngineHandle handle) {
  auto it = _sessions.find(handle);
  return it == _sessions.end() ? nullptr : &it->second;
}

PlatformCode SimFilterEngine::engineOpen(const SessionOptions& options, EngineHandle& handle) {
  std::lock_guard lock(_mutex);
  if (auto fault = takeFault("engineOpen")) return *fault;
  handle = _nextHandle++;
  _sessions[handle].options = options;
  return kPlatformOk;
}

PlatformCode SimFilterEngine::engineClose(EngineHandle handle) {
  std::lock_guard lock(_mutex);
  if (_sessions.erase(handle) == 0) return kErrorInvalidHandle;
  mirror();
  return kPlatformOk;
}

PlatformCode SimFilterEngine::transactionBegin(EngineHandle handle, std::uint32_t) {
  std::lock_guard lock(_mutex);
  Session* session = find(handle);
  if (!session) return kErrorInvalidHandle;
  if (auto fault = takeFault("transactionBegin")) return *fault;
  if (session->pending) return kFwpTxnInProgress;
  session->pending = session->committed;
  return kPlatformOk;
}

PlatformCode SimFilterEngine::transactionCommit(EngineHandle handle) {
  std::lock_guard lock(_mutex);
  Session* session = find(handle);
  if (!session) return kErrorInvalidHandle;
  if (!session->pending) return kFwpNoTxnInProgress;
  if (auto fault = takeFault("transactionCommit")) return *fault;
  session->committed = std::move(*session->pending);
  session->pending.reset();
  mirror();
  return kPlatformOk;
}

PlatformCode SimFilterEngine::transactionAbort(EngineHandle handle) {
  std::lock_guard lock(_mutex);
  Session* session = find(handle);
  if (!session) return kErrorInvalidHandle;
  if (!session->pending) return kFwpNoTxnInProgress;
  session->pending.reset();
  return kPlatformOk;
}

bool SimFilterEngine::providerKnown(const Session& session, const Guid& key) const {
  auto has = [&](const Objects& objects) {
    return std::any_of(objects.providers.begin(), objects.providers.end(),
                       [&](const Provider& p) { return p.key == key; });
  };
  if (session.pending && has(*session.pending)) return true;
  return std::any_of(_sessions.begin(), _sessions.end(),
                     [&](const auto& s) { return has(s.second.committed); });
}

bool SimFilterEngine::subLayerKnown(const Session& session, const Guid& key) const {
  auto has = [&](const Objects& objects) {
    return std::any_of(objects.subLayers.begin(), objects.subLayers.end(),
                       [&](const SubLayer& s) { return s.key == key; });
  };
  if (session.pending && has(*session.pending)) return true;
  return std::any_of(_sessions.begin(), _sessions.end(),
                     [&](const auto& s) { return has(s.second.committed); });
}

PlatformCode SimFilterEngine::providerAdd(EngineHandle handle, const Provider& provider) {
  std::lock_guard lock(_mutex);
  Session* session = find(handle);
  if (!session) return kErrorInvalidHandle;
  if (auto fault = takeFault("providerAdd")) return *fault;
  if (providerKnown(*session, provider.key)) return kFwpAlreadyExists;
  target(*session).providers.push_back(provider);
  if (!session->pending) mirror();
  return kPlatformOk;
}

PlatformCode SimFilterEngine::subLayerAdd(EngineHandle handle, const SubLayer& subLayer) {
  std::lock_guard lock(_mutex);
  Session* session = find(handle);
  if (!session) return kErrorInvalidHandle;
  if (auto fault = takeFault("subLayerAdd")) return *fault;
  if (subLayerKnown(*session, subLayer.key)) return kFwpAlreadyExists;
  if (subLayer.providerKey != Guid{} && !providerKnown(*session, subLayer.providerKey))
    return kFwpProviderNotFound;
  target(*session).subLayers.push_back(subLayer);
  if (!session->pending) mirror();
  return kPlatformOk;
}

PlatformCode SimFilterEngine::filterAdd(EngineHandle handle, const Filter& filter, std::uint64_t& id) {
  std::lock_guard lock(_mutex);
  Session* session = find(handle);
  if (!session) return kErrorInvalidHandle;
  if (auto fault = takeFault("filterAdd")) return *fault;
  if (filter.providerKey != Guid{} && !providerKnown(*session, filter.providerKey))
    return kFwpProviderNotFound;
  if (!subLayerKnown(*session, filter.subLayerKey)) return kFwpSubLayerNotFound;
  for (const FilterCondition& condition : filter.conditions) {
    if (!typeFits(filter.layer, condition)) return kFwpTypeMismatch;
  }
  id = _nextFilterId++;
  target(*session).filters.push_back({handle, id, filter});
  if (!session->pending) mirror();
  return kPlatformOk;
}

PlatformCode SimFilterEngine::appIdFromFileName(const std::string& path, ByteBlob& appId) {
  {
    std::lock_guard lock(_mutex);
    if (auto fault = takeFault("appIdFromFileName")) return *fault;
  }
  char* resolved = realpath(path.c_str(), nullptr);
  if (!resolved) return kErrorPathNotFound;
  const std::string canonical = resolved;
  free(resolved);
  appId.assign(canonical.begin(), canonical.end());
  return kPlatformOk;
}

PlatformCode SimFilterEngine::currentTokenGroups(std::vector<TokenGroup>& groups) {
  {
    std::lock_guard lock(_mutex);
    if (auto fault = takeFault("currentTokenGroups")) return *fault;
  }
  groups = sim::currentTokenGroups();
  return kPlatformOk;
}

Verdict SimFilterEngine::decide(const Packet& packet) const {
  const FilterLayer layer = layerOf(packet);
  // Per sublayer: the matching filter of highest weight; the first added wins a tie.
  std::vector<std::pair<Guid, const Filter*>> best;
  for (const auto& [handle, session] : _sessions) {
    for (const ActiveFilter& active : session.committed.filters) {
      const Filter& filter = active.filter;
      if (filter.layer != layer || !filterMatches(filter, packet)) continue;
      auto it = std::find_if(best.begin(), best.end(),
                             [&](const auto& b) { return b.first == filter.subLayerKey; });
      if (it == best.end())
        best.emplace_back(filter.subLayerKey, &filter);
      else if (filter.weight > it->second->weight)
        it->second = &filter;
    }
  }
  bool blocked = false;
  for (const auto& [key, filter] : best) {
    if (filter->action == FilterAction::permit && (filter->flags & kFilterFlagClearActionRight))
      return Verdict::permit;
    if (filter->action == FilterAction::block) blocked = true;
  }
  return blocked ? Verdict::block : Verdict::permit;
}

Verdict SimFilterEngine::classify(const Packet& packet) {
  std::lock_guard lock(_mutex);
  const FlowKey key{packet.local.toString(), packet.localPort, packet.remote.toString(), packet.remotePort,
                    packet.protocol};
  // A reply of a known flow passes while the flow itself would still be let through.
  if (auto flow = _flows.find(key); flow != _flows.end() && flow->second.direction != packet.direction) {
    if (decide(flow->second) == Verdict::permit) return Verdict::permit;
    _flows.erase(flow);
  }
  const Verdict verdict = decide(packet);
  if (verdict == Verdict::permit) _flows[key] = packet;
  return verdict;
}

std::vector<SimFilterEngine::ActiveFilter> SimFilterEngine::activeFilters() const {
  std::lock_guard lock(_mutex);
  std::vector<ActiveFilter> all;
  for (const auto& [handle, session] : _sessions)
    all.insert(all.end(), session.committed.filters.begin(), session.committed.filters.end());
  std::sort(all.begin(), all.end(), [](const ActiveFilter& a, const ActiveFilter& b) { return a.id < b.id; });
  return all;
}

std::vector<Provider> SimFilterEngine::activeProviders() const {
  std::lock_guard lock(_mutex);
  std::vector<Provider> all;
  for (const auto& [handle, session] : _sessions)
    all.insert(all.end(), session.committed.providers.begin(), session.committed.providers.end());
  return all;
}

std::vector<SubLayer> SimFilterEngine::activeSubLayers() const {
  std::lock_guard lock(_mutex);
  std::vector<SubLayer> all;
  for (const auto& [handle, session] : _sessions)
    all.insert(all.end(), session.committed.subLayers.begin(), session.committed.subLayers.end());
  return all;
}

std::size_t SimFilterEngine::openSessions() const {
  std::lock_guard lock(_mutex);
  return _sessions.size();
}

bool SimFilterEngine::inTransaction(EngineHandle handle) const {
  std::lock_guard lock(_mutex);
  auto it = _sessions.find(handle);
  return it != _sessions.end() && it->second.pending.has_value();
}

std::optional<PacketProcess> SimFilterEngine::processOf(int pid) {
  char path[4096];
  const ssize_t length = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), path, sizeof path);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) return std::nullopt;
  auto groups = tokenGroupsOf(pid);
  if (!groups) return std::nullopt;
  return PacketProcess{ByteBlob(path, path + length), std::move(*groups)};
}

PacketProcess SimFilterEngine::thisProcess() {
  PacketProcess process;
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length > 0 && static_cast<std::size_t>(length) < sizeof path) process.appId.assign(path, path + length);
  process.groups = sim::currentTokenGroups();
  return process;
}

void SimFilterEngine::mirror() const {
  if (_mirrorDir.empty()) return;
  nlohmann::ordered_json filters = nlohmann::ordered_json::array();
  std::vector<ActiveFilter> all;
  for (const auto& [handle, session] : _sessions)
    all.insert(all.end(), session.committed.filters.begin(), session.committed.filters.end());
  std::sort(all.begin(), all.end(), [](const ActiveFilter& a, const ActiveFilter& b) { return a.id < b.id; });
  for (const ActiveFilter& active : all) {
    const Filter& f = active.filter;
    nlohmann::ordered_json conditions = nlohmann::ordered_json::array();
    for (const FilterCondition& c : f.conditions) {
      nlohmann::ordered_json entry = {{"field", fieldName(c.field)},
                                      {"match", c.match == MatchType::equal ? "EQUAL" : "FLAGS_ALL_SET"}};
      entry.update(valueJson(c.value));
      conditions.push_back(std::move(entry));
    }
    filters.push_back({{"session", active.session},
                       {"id", active.id},
                       {"name", f.display.name},
                       {"layer", layerName(f.layer)},
                       {"subLayer", f.subLayerKey.toString()},
                       {"weight", f.weight},
                       {"action", f.action == FilterAction::permit ? "PERMIT" : "BLOCK"},
                       {"flags", f.flags},
                       {"conditions", std::move(conditions)}});
  }
  // The owner, so a reader can tell filters that died with their process (as real ones do) from
  // filters in force.
  const ProcessIdentity owner = currentProcess();
  const nlohmann::ordered_json document = {{"pid", owner.pid},
                                           {"startTime", owner.startTime},
                                           {"sessions", _sessions.size()},
                                           {"filters", std::move(filters)}};
  // Written beside and renamed into place, so a reader never sees half a file.
  mkdir(_mirrorDir.c_str(), 0700);  // the machine's folder may not be made yet
  const std::string path = _mirrorDir + "/filters.json";
  const std::string temporary = path + ".tmp." + std::to_string(getpid());
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << document.dump(2) << '\n';
    if (!out) return;
  }
  std::rename(temporary.c_str(), path.c_str());
}

}  // namespace brenvik::sim
