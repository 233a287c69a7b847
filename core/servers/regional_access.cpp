/*
 * Decides which servers cannot be reached from a restricted region and stores their hosts in the
 * preferences. `update` sorts out the candidates and starts `_probe` without awaiting it; `_probe`
 * connects to them all, stores the silent ones and raises `changed`. `load` has to run after the
 * preferences are loaded, or reads stay empty and writes are dropped.
 */
#include "core/servers/regional_access.h"

#include <QCoreApplication>
#include <QPointer>

#include "core/config/region.h"
#include "core/platform/preferences.h"
#include "core/runtime/tasks.h"
#include "core/servers/latency_probe.h"
#include "core/servers/server_catalog.h"

namespace zelmor {

namespace {

const QString unreachableKey = QStringLiteral("region.unreachableHosts");

struct State {
  bool storeTaken = false;
  bool probing = false;
  // The application object owns the counter; the pointer turns null when it is destroyed, and
  // `changed` then makes a new one.
  QPointer<ChangeCounter> changed;
};

State& state() {
  static State instance;
  return instance;
}

void storeUnreachable(const QStringList& hosts) {
  if (state().storeTaken) Preferences::setTextList(unreachableKey, hosts);
}

// Clears the probing mark however the probe ends.
struct ProbingMark {
  ProbingMark() { state().probing = true; }
  ~ProbingMark() { state().probing = false; }
  ProbingMark(const ProbingMark&) = delete;
  ProbingMark& operator=(const ProbingMark&) = delete;
};

}  // namespace

void RegionalAccess::load() {
  state().storeTaken = Preferences::isLoaded();
}

QStringList RegionalAccess::hubs() {
  QStringList order{QStringLiteral("Frankfurt"),    QStringLiteral("Amsterdam"), QStringLiteral("London"),
                    QStringLiteral("New York"),     QStringLiteral("Atlanta"),   QStringLiteral("Toronto"),
                    QStringLiteral("San Francisco")};
  // `mid(2)` drops the first two cities, which return in swapped order: Amsterdam, Frankfurt,
  // London and so on.
  if (Region::isRussia())
    order = QStringList{QStringLiteral("Amsterdam"), QStringLiteral("Frankfurt")} + order.mid(2);
  if (Region::isChina()) {
    // San Francisco is removed before it is put near the front, so it appears once.
    order.removeAll(QStringLiteral("San Francisco"));
    order = QStringList{QStringLiteral("Singapore"), QStringLiteral("San Francisco")} + order;
  }
  return order;
}

QSet<QString> RegionalAccess::unreachableHosts() {
  if (!state().storeTaken) return {};
  const std::optional<QStringList> hosts = Preferences::textListValue(unreachableKey);
  if (!hosts) return {};
  return QSet<QString>(hosts->begin(), hosts->end());
}

void RegionalAccess::update(const std::vector<ServerPtr>& servers, bool skipProbe) {
  // An empty server list leaves the stored hosts as they were, in any region.
  if (servers.empty()) return;
  const QSet<QString> failed = ServerCatalog::recentlyFailed();
  std::vector<ServerPtr> candidates;
  std::vector<ServerPtr> failing;
  for (const ServerPtr& server : servers) {
    if (!server->vless) continue;
    (failed.contains(server->hostname) ? failing : candidates).push_back(server);
  }
  // Recently failed servers are still probed, but after the others.
  candidates.insert(candidates.end(), failing.begin(), failing.end());
  if (Region::isRestricted()) {
    if (!skipProbe) spawn(_probe(std::move(candidates)));
    // Raised at once, while a probe may still be running; `_probe` raises it again when new hosts
    // are stored.
    changed().raise();
    return;
  }
  storeUnreachable({});
}

QCoro::Task<> RegionalAccess::_probe(std::vector<ServerPtr> candidates) {
  // A probe requested while another runs is dropped, not queued.
  if (candidates.empty() || state().probing) co_return;
  const ProbingMark mark;
  std::vector<QCoro::Task<std::optional<std::chrono::milliseconds>>> probes;
  probes.reserve(candidates.size());
  for (const ServerPtr& server : candidates)
    probes.push_back(LatencyProbe::probe(server));
  QSet<QString> reached;
  // Results are awaited in the order of `candidates`, so index i names the same server in both
  // lists.
  for (std::size_t i = 0; i < probes.size(); ++i)
    if ((co_await std::move(probes[i])).has_value()) reached.insert(candidates[i]->hostname);
  // A machine without any network reaches nobody: that says nothing about the servers.
  if (reached.isEmpty()) co_return;
  // A host listed twice counts as reached if either entry answered, and is stored at most once.
  QStringList unreachable;
  for (const ServerPtr& server : candidates)
    if (!reached.contains(server->hostname) && !unreachable.contains(server->hostname))
      unreachable.append(server->hostname);
  // Stored before the raise, so that a listener reading `unreachableHosts` sees the new list.
  storeUnreachable(unreachable);
  changed().raise();
}

bool RegionalAccess::isProbing() {
  return state().probing;
}

ChangeCounter& RegionalAccess::changed() {
  QPointer<ChangeCounter>& counter = state().changed;
  if (!counter) counter = new ChangeCounter(QCoreApplication::instance());
  return *counter;
}

void RegionalAccess::resetForTesting() {
  if (state().changed) state().changed->resetForTesting();
  // The counter outlives the reset, so connections made to it stay valid.
  const QPointer<ChangeCounter> counter = state().changed;
  state() = State{};
  state().changed = counter;
}

}  // namespace zelmor
