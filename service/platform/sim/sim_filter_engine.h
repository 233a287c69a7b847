#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "service/platform/filter_platform.h"
#include "service/platform/sim/filter_matching.h"
#include "service/platform/sim/filter_mirror.h"

namespace brenvik::sim {

// The simulated filtering platform: sessions, transactions, providers, sublayers and filters in
// memory, and a classifier that runs a packet through the filters of every open session (see
// decideVerdict). Replies of a permitted flow pass as long as the flow itself would still be
// permitted. The committed filters are mirrored into the machine's folder when one is given (see
// filter_mirror.h), so other processes see and apply what is in force.
class SimFilterEngine final : public FilterPlatform {
public:
  explicit SimFilterEngine(std::string mirrorDir = {});

  PlatformCode engineOpen(const SessionOptions& session, EngineHandle& handle) override;
  PlatformCode engineClose(EngineHandle handle) override;
  PlatformCode transactionBegin(EngineHandle handle, std::uint32_t flags) override;
  PlatformCode transactionCommit(EngineHandle handle) override;
  PlatformCode transactionAbort(EngineHandle handle) override;
  PlatformCode providerAdd(EngineHandle handle, const Provider& provider) override;
  PlatformCode subLayerAdd(EngineHandle handle, const SubLayer& subLayer) override;
  PlatformCode filterAdd(EngineHandle handle, const Filter& filter, std::uint64_t& id) override;
  PlatformCode appIdFromFileName(const std::string& path, ByteBlob& appId) override;
  PlatformCode currentTokenGroups(std::vector<TokenGroup>& groups) override;

  // Classifies a packet and, when it is permitted, remembers its flow so that replies pass.
  Verdict classify(const Packet& packet);

  // Fails one call of `op` ("engineOpen", "transactionBegin", "transactionCommit", "providerAdd",
  // "subLayerAdd", "filterAdd", "appIdFromFileName", "currentTokenGroups") with `code`, after `skip`
  // calls of it have gone through.
  void failCall(const std::string& op, int skip, PlatformCode code);

  using ActiveFilter = sim::ActiveFilter;
  // Committed filters of the open sessions, in the order they were added.
  std::vector<ActiveFilter> activeFilters() const;
  std::vector<Provider> activeProviders() const;
  std::vector<SubLayer> activeSubLayers() const;
  std::size_t openSessions() const;
  bool inTransaction(EngineHandle handle) const;

  // The filters' view of a running process and of this one.
  static std::optional<PacketProcess> processOf(int pid);
  static PacketProcess thisProcess();

private:
  struct Objects {
    std::vector<Provider> providers;
    std::vector<SubLayer> subLayers;
    std::vector<ActiveFilter> filters;
  };
  struct Session {
    SessionOptions options;
    Objects committed;
    std::optional<Objects> pending;  // set while a transaction is open
  };
  struct FaultPoint {
    std::string op;
    int skip = 0;
    PlatformCode code = 0;
  };
  using FlowKey = std::tuple<std::string, std::uint16_t, std::string, std::uint16_t, std::uint8_t>;

  std::optional<PlatformCode> takeFault(const std::string& op);
  // Faults can also be given as "<dir>/filter-faults.json", a list of {"op", "skip", "code"}; the
  // engine takes the file over at its next call.
  void loadFaultFile();
  Session* find(EngineHandle handle);
  Objects& target(Session& session) { return session.pending ? *session.pending : session.committed; }
  bool providerKnown(const Session& session, const Guid& key) const;
  bool subLayerKnown(const Session& session, const Guid& key) const;
  Verdict decide(const Packet& packet) const;
  void mirror() const;

  const std::string _mirrorDir;
  mutable std::mutex _mutex;
  std::map<EngineHandle, Session> _sessions;
  EngineHandle _nextHandle = 1;
  std::uint64_t _nextFilterId = 1;
  std::vector<FaultPoint> _faults;
  std::map<FlowKey, Packet> _flows;
};

}  // namespace brenvik::sim
