/*
 * Keeps filter sessions in memory and judges packets against them. A transaction works on a
 * pending copy of its session's objects, which commit puts in place and abort drops; verdicts and
 * listings use the committed objects of all sessions together. When committed objects change or a
 * session closes, the filters are written to the mirror. Public calls take the mutex, while the
 * helpers find, takeFault, the known checks, decide and mirror expect it to be held already.
 * Injected faults are consulted at the start of many calls, so a test can make a chosen one fail.
 */
#include "service/platform/sim/sim_filter_engine.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include <unistd.h>
#include <nlohmann/json.hpp>

#include "service/platform/sim/sim_network.h"
#include "service/platform/sim/sim_token.h"

namespace brenvik {

// The filters live in the process, as a dynamic session of the platform does; the machine's folder
// gets their mirror so that other processes apply them.
std::unique_ptr<FilterPlatform> makeFilterPlatform() {
  return std::make_unique<sim::SimFilterEngine>(sim::SimNetwork::defaultDir());
}

}  // namespace brenvik

namespace brenvik::sim {

SimFilterEngine::SimFilterEngine(std::string mirrorDir) : _mirrorDir(std::move(mirrorDir)) {}

void SimFilterEngine::loadFaultFile() {
  if (_mirrorDir.empty()) return;
  const std::string path = _mirrorDir + "/filter-faults.json";
  std::ifstream in(path);
  if (!in) return;
  // Parsing without exceptions turns malformed text into a discarded value, which is not an array;
  // such a file is removed and otherwise ignored.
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

// The first entry for the operation decides alone, and later entries for it wait until that one is
// used up. With skip 1 and code A followed by skip 0 and code B, the first call passes, the second
// fails with A and the third with B.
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

// The pointer stays valid while other sessions are opened or closed, since map nodes do not move,
// but not past the erasing of its own session. Use it only under the mutex.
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
  // Erasing the session takes its committed objects and any open transaction with it, so the
  // mirror must be rewritten for other processes to stop applying its filters.
  if (_sessions.erase(handle) == 0) return kErrorInvalidHandle;
  mirror();
  return kPlatformOk;
}

PlatformCode SimFilterEngine::transactionBegin(EngineHandle handle, std::uint32_t) {
  std::lock_guard lock(_mutex);
  Session* session = find(handle);
  if (!session) return kErrorInvalidHandle;
  // Asked only after the handle is found, so a call with an unknown handle neither uses up a fault
  // nor counts towards its skip.
  if (auto fault = takeFault("transactionBegin")) return *fault;
  if (session->pending) return kFwpTxnInProgress;
  // A full copy, so additions build on what the session already has and an abort needs no undoing.
  session->pending = session->committed;
  return kPlatformOk;
}

PlatformCode SimFilterEngine::transactionCommit(EngineHandle handle) {
  std::lock_guard lock(_mutex);
  Session* session = find(handle);
  if (!session) return kErrorInvalidHandle;
  if (!session->pending) return kFwpNoTxnInProgress;
  // A fault here leaves the pending copy in place: the transaction is still open, and the caller
  // can abort it or commit again.
  if (auto fault = takeFault("transactionCommit")) return *fault;
  session->committed = std::move(*session->pending);
  // Moving the contents out leaves the optional engaged; without the reset the next
  // transactionBegin would report a transaction in progress.
  session->pending.reset();
  mirror();
  return kPlatformOk;
}

PlatformCode SimFilterEngine::transactionAbort(EngineHandle handle) {
  std::lock_guard lock(_mutex);
  Session* session = find(handle);
  if (!session) return kErrorInvalidHandle;
  if (!session->pending) return kFwpNoTxnInProgress;
  // The committed objects were not touched, so the mirror is still right and is not rewritten.
  session->pending.reset();
  return kPlatformOk;
}

// Looks in the session's own pending copy and in the committed objects of every session. What
// another session has pending is not seen until it commits.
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
  // Inside a transaction the mirror waits for the commit, so other processes do not see a
  // half-built set.
  if (!session->pending) mirror();
  return kPlatformOk;
}

PlatformCode SimFilterEngine::subLayerAdd(EngineHandle handle, const SubLayer& subLayer) {
  std::lock_guard lock(_mutex);
  Session* session = find(handle);
  if (!session) return kErrorInvalidHandle;
  if (auto fault = takeFault("subLayerAdd")) return *fault;
  // Keys must be unique across sessions, not just within one, because the lookup covers the
  // committed sublayers of all of them.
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
  // One condition whose type does not fit the layer refuses the whole filter. This and the checks
  // above come before an id is taken, so a refused filter changes nothing and leaves `id` as it
  // was.
  for (const FilterCondition& condition : filter.conditions) {
    if (!conditionTypeFits(filter.layer, condition)) return kFwpTypeMismatch;
  }
  // Ids come from one counter for all sessions, so sorting by id later restores the order of
  // adding.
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
  // Resolves symbolic links and fails for a path that does not exist, so a link and its target
  // give the same app id. It runs outside the lock, as it touches the file system and no engine
  // state.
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
  // The qualification is needed: the member of the same name would otherwise hide the free
  // function.
  groups = sim::currentTokenGroups();
  return kPlatformOk;
}

// Collects pointers into the sessions rather than copies, so the mutex must stay held until the
// verdict is reached. Pending filters have no say.
Verdict SimFilterEngine::decide(const Packet& packet) const {
  std::vector<const Filter*> filters;
  for (const auto& [handle, session] : _sessions)
    for (const ActiveFilter& active : session.committed.filters)
      filters.push_back(&active.filter);
  return decideVerdict(filters, packet);
}

Verdict SimFilterEngine::classify(const Packet& packet) {
  std::lock_guard lock(_mutex);
  const FlowKey key{packet.local.toString(), packet.localPort, packet.remote.toString(), packet.remotePort,
                    packet.protocol};
  // A reply of a known flow passes while the flow itself would still be let through.
  if (auto flow = _flows.find(key); flow != _flows.end() && flow->second.direction != packet.direction) {
    // Judges the stored packet that opened the flow, not the reply, against the filters of this
    // moment; a filter added since can therefore cut an existing flow.
    if (decide(flow->second) == Verdict::permit) return Verdict::permit;
    // With the flow forgotten, the packet is judged below on its own, like the first of a new
    // flow.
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
  // Sessions are walked by handle, but their ids can interleave: with ids 1 and 3 in one session
  // and 2 in the next, the walk gives 1, 3, 2.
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
  // readlink adds no terminator and cuts a long path silently, so a result that fills the buffer
  // may be truncated and is refused.
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) return std::nullopt;
  auto groups = tokenGroupsOf(pid);
  // A process whose groups cannot be read gives no result, rather than one that seems to belong to
  // no group.
  if (!groups) return std::nullopt;
  return PacketProcess{ByteBlob(path, path + length), std::move(*groups)};
}

PacketProcess SimFilterEngine::thisProcess() {
  PacketProcess process;
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  // Unlike processOf, a path that cannot be read leaves the app id empty and the groups are still
  // filled in.
  if (length > 0 && static_cast<std::size_t>(length) < sizeof path) process.appId.assign(path, path + length);
  process.groups = sim::currentTokenGroups();
  return process;
}

// Hands over the complete set each time, not a change to it. It gathers the filters itself because
// activeFilters() would lock the mutex that the caller already holds.
void SimFilterEngine::mirror() const {
  if (_mirrorDir.empty()) return;
  std::vector<ActiveFilter> all;
  for (const auto& [handle, session] : _sessions)
    all.insert(all.end(), session.committed.filters.begin(), session.committed.filters.end());
  std::sort(all.begin(), all.end(), [](const ActiveFilter& a, const ActiveFilter& b) { return a.id < b.id; });
  writeFilterMirror(_mirrorDir, all, _sessions.size());
}

}  // namespace brenvik::sim
