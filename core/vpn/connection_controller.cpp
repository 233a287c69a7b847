/*
 * Brings the VPN tunnel up and down and keeps the state the app shows about it. connect() makes a
 * ConnectionRun and hands it to _run(), which goes through servers by _tryServer(), transports by
 * _attempt() and a single tunnel start by _try(); the result comes back up as a ConnectFailure or
 * nothing. _onStatus() feeds tunnel statuses to the attempt waiting for them and opens or closes
 * the traffic session. Cancelling sets a flag in the run, which the run reads after its waits, and
 * _owns() keeps an outdated run from writing the shown server, transport and busy state.
 */
#include "core/vpn/connection_controller.h"

#include <QPointer>
#include <algorithm>
#include <exception>
#include <tuple>
#include <utility>

#include "core/analytics/analytics.h"
#include "core/analytics/connection_reports.h"
#include "core/app_log.h"
#include "core/config/region.h"
#include "core/config/remote_config.h"
#include "core/desktop/tunnel_service_client.h"
#include "core/desktop/vpn_channel.h"
#include "core/device/awg_identity.h"
#include "core/protection_stats.h"
#include "core/runtime/exception_text.h"
#include "core/runtime/tasks.h"
#include "core/servers/latency_probe.h"
#include "core/servers/regional_access.h"
#include "core/servers/server_catalog.h"
#include "core/servers/server_list_error.h"
#include "core/servers/server_shortlist.h"
#include "core/vpn/max_security.h"
#include "core/vpn/network_check.h"
#include "core/vpn/protocol_settings.h"
#include "core/vpn/vpn_permission.h"
#include "core/vpn/xray_config.h"

namespace zelmor {

namespace {

using Properties = Analytics::Properties;

QString truth(bool value) {
  return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString hostOr(const ServerPtr& server, const QString& absent) {
  return server ? server->hostname : absent;
}

QString locationOrEmpty(const ServerPtr& server) {
  return server ? server->location : QString();
}

std::string text(const QString& value) {
  return value.toStdString();
}

qint64 millisSince(Clock::Instant start) {
  return elapsedSince(start).count();
}

// Whole seconds of the list's age; -1 when there is no list.
qint64 listAgeSeconds(const std::optional<Clock::Duration>& age) {
  return age ? std::chrono::duration_cast<std::chrono::seconds>(*age).count() : -1;
}

// The stage of a failed attempt, as the reports name it.
std::optional<QString> stageOf(const std::optional<QString>& error) {
  // No error gives no stage. "config.awg" gives "install", "no_traffic" gives "verify", and the
  // remaining codes, such as "timeout" and "dropped", give "connect".
  if (!error) return std::nullopt;
  if (error->startsWith(QStringLiteral("config"))) return QStringLiteral("install");
  if (*error == QStringLiteral("no_traffic")) return QStringLiteral("verify");
  return QStringLiteral("connect");
}

// Attempt error codes.
QString errorCode(const char* code) {
  return QString::fromLatin1(code);
}

// Causes on the server's side; a configuration the device cannot build says nothing of the server.
bool isRemoteFailure(const std::optional<QString>& error) {
  return error == QStringLiteral("timeout") || error == QStringLiteral("dropped") ||
         error == QStringLiteral("no_traffic");
}

// One candidate's probe, capped; a probe that fails or throws counts as no answer.
QCoro::Task<LatencyProbe::Latency> cappedProbe(ServerPtr server) {
  try {
    // withTimeout adds its own optional around the probe's: an empty outer value means the cap ran
    // out, an empty inner one that the probe gave no latency. value_or folds both into nullopt.
    const std::optional<LatencyProbe::Latency> result =
        co_await withTimeout(LatencyProbe::probe(std::move(server)), ConnectionController::probeCap);
    co_return result.value_or(std::nullopt);
  } catch (...) {
    co_return std::nullopt;
  }
}

std::optional<std::chrono::seconds> listAgeForReports(const std::optional<Clock::Duration>& age) {
  if (!age) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::seconds>(*age);
}

// A ServerListError becomes false after a quiet log entry, so an unreadable list does not end the
// caller; other exceptions pass through to it.
QCoro::Task<bool> refreshServerList(Clock::Duration maxAge) {
  try {
    co_return co_await ServerCatalog::refreshServers(maxAge);
  } catch (const ServerListError& error) {
    AppLog::quietFailure(QStringLiteral("run"), QStringLiteral("server list refresh"),
                         QString::fromUtf8(error.what()));
    co_return false;
  }
}

// Freshens the configuration and the list on its own, so that it can run on after the run has
// stopped waiting; it holds nothing of the controller.
QCoro::Task<> freshenDetached(std::chrono::milliseconds maxAge, bool force,
                              std::shared_ptr<Completion<>> done) {
  try {
    // Both start here, together; each is awaited after.
    QCoro::Task<bool> remote = RemoteConfig::refresh({.force = force, .maxAge = maxAge});
    QCoro::Task<bool> servers = refreshServerList(maxAge);
    co_await std::move(remote);
    co_await std::move(servers);
    RegionalAccess::update(ServerCatalog::servers(), true);
  } catch (...) {
    AppLog::quietFailure(QStringLiteral("run"), QStringLiteral("freshen"),
                         exceptionText(std::current_exception()));
  }
  // Outside the try block, so that a failed fetch also releases whoever waits on done; without it
  // a forced _freshen() would not return.
  done->complete();
}

// Turns the wait for done into a task that withTimeout() can take. The task holds its own
// reference, so the completion lives on even if the caller stops waiting.
QCoro::Task<> arrival(std::shared_ptr<Completion<>> done) {
  co_await wait(std::move(done));
}

// Removes the attempt's wait from the controller's list on every way out of the attempt.
class WaiterRegistration {
public:
  WaiterRegistration(std::vector<std::weak_ptr<StatusWaiter>>& waiters, ConnectionRun& run,
                     std::shared_ptr<StatusWaiter> waiter)
      : _waiters(waiters), _run(run), _waiter(std::move(waiter)) {
    _waiters.push_back(_waiter);
    _run.waiter = _waiter;
  }
  ~WaiterRegistration() {
    std::erase_if(_waiters, [this](const std::weak_ptr<StatusWaiter>& entry) {
      const auto held = entry.lock();
      return !held || held == _waiter;
    });
    if (_run.waiter == _waiter) _run.waiter.reset();
  }
  // A copy's destructor would take the waiter off the list while the attempt still needs it.
  WaiterRegistration(const WaiterRegistration&) = delete;
  WaiterRegistration& operator=(const WaiterRegistration&) = delete;

private:
  std::vector<std::weak_ptr<StatusWaiter>>& _waiters;
  ConnectionRun& _run;
  std::shared_ptr<StatusWaiter> _waiter;
};

}  // namespace

QString connectFailureName(ConnectFailure failure) {
  switch (failure) {
    case ConnectFailure::noServers:
      return QStringLiteral("noServers");
    case ConnectFailure::offline:
      return QStringLiteral("offline");
    case ConnectFailure::permissionDenied:
      return QStringLiteral("permissionDenied");
    case ConnectFailure::unreachable:
      return QStringLiteral("unreachable");
  }
  return QStringLiteral("unreachable");
}

ConnectionController::ConnectionController(QObject* parent) : QObject(parent) {
  _sub = QObject::connect(&VpnChannel::status(), &TunnelStatusStream::status, this,
                          [this](const TunnelStatus& status) { _onStatus(status); });
  _regionalSub = QObject::connect(&RegionalAccess::changed(), &ChangeCounter::valueChanged, this,
                                  [this] { spawn(refreshSuggested()); });
}

// The run shares ownership of its ConnectionRun, so the flag set here can still be read after the
// controller is gone.
ConnectionController::~ConnectionController() {
  // A run still waiting (for probes, a list, a status) returns at its next check.
  if (_current) _current->cancelled = true;
  dispose();
}

// May run more than once: disconnecting a connection that is already gone does nothing. The
// QObject:: prefix is needed because the class has its own disconnect().
void ConnectionController::dispose() {
  QObject::disconnect(_regionalSub);
  QObject::disconnect(_sub);
}

ConnectionMode ConnectionController::mode() const {
  return ProtocolSettings::effectiveMode();
}

// Ghost mode overrides the double-hop setting. Even when this is true a run may go single hop, if
// _run() finds no entry.
bool ConnectionController::isDoubleHop() const {
  return ProtocolSettings::doubleHop() && ProtocolSettings::effectiveMode() != ConnectionMode::ghost;
}

// True while the run is the latest one and not cancelled. The address is compared because a
// cancelled run can still be unwinding when connect() has already put a new one in _current.
bool ConnectionController::_owns(const ConnectionRun& run) const {
  return _current.get() == &run && !run.cancelled;
}

// The run's own fields are written first and in either case, since its end line and reports read
// them; the shown server and entry change just for the run that owns the controller.
void ConnectionController::_use(ConnectionRun& run, ServerPtr server, ServerPtr entry) {
  run.server = server;
  run.entry = entry;
  if (!_owns(run)) return;
  _activeServer = std::move(server);
  _activeEntry = std::move(entry);
  emit changed();
}

void ConnectionController::_use(ConnectionRun& run, Transport transport) {
  run.transport = transport;
  if (!_owns(run)) return;
  _activeTransport = transport;
  emit changed();
}

// Starts a run and comes back when it has ended; a call during a run is ignored. from, when given,
// outranks the selection and is not stored as one.
QCoro::Task<> ConnectionController::connect(ServerPtr from, QString source) {
  if (_busy) co_return;
  _runSource = source;
  if (_status.state == TunnelState::disconnected) {
    const ServerPtr shown = from ? from : _selected ? _selected : _suggested;
    Analytics::track(QStringLiteral("vpn_connect_tapped"),
                     Properties{{"server", text(locationOrEmpty(shown))}, {"source", text(source)}});
    const bool explainer = co_await VpnPermission::needsExplainer();
    if (explainer) {
      std::optional<bool> answer;
      // Without a hook answer stays empty, and an empty optional does not equal false, so the run
      // goes on; an explicit no ends the call before a run exists.
      if (_promptHook) answer = co_await _promptHook(ConnectPrompt::permission);
      if (answer == false) co_return;
      // Another connect() may have started a run while the prompt was open.
      if (_busy) co_return;
    }
  }

  auto run = std::make_shared<ConnectionRun>(source, ConnectionReports::newRunId(), Clock::current().now());
  _current = run;
  // Set before the first wait of the run, so that a second connect() returns at its top and
  // _onStatus() leaves the session to this run.
  _busy = true;
  _lastFailure.reset();
  _killSwitchError.reset();
  emit changed();

  const std::optional<QString> country = Region::country();
  const ServerPtr pick = from ? from : _selected;
  AppLog::connect(QStringLiteral("▶ RUN source=%1 mode=%2 double=%3 pick=%4 suggested=%5 region=%6 "
                                 "restricted=%7 tunnel=%8 list_age=%9s")
                      .arg(source, connection_mode::name(ProtocolSettings::mode()), truth(isDoubleHop()),
                           hostOr(pick, QStringLiteral("-")), hostOr(_suggested, QStringLiteral("-")),
                           country.value_or(QStringLiteral("null")),
                           truth(country && Region::blocksIKEv2(*country)), tunnelStateName(_status.state),
                           QString::number(listAgeSeconds(ServerCatalog::listAge()))));

  // Every run ends here, whatever happened inside it: one end line, one report, busy cleared.
  const QPointer<ConnectionController> self(this);
  std::optional<ConnectFailure> failure;
  try {
    failure = co_await _run(run, from);
  } catch (...) {
    AppLog::connect(QStringLiteral("run failed: ") + exceptionText(std::current_exception()));
    failure = ConnectFailure::unreachable;
  }
  // The controller went while the run waited: nothing is left to report to.
  if (!self) co_return;
  const bool cancelled = run->cancelled;
  // Stopping a run can make it fail, so its failure is dropped and the end line says CANCELLED.
  if (cancelled) failure.reset();
  // disconnect() has already cleared _busy for a cancelled run, and by now the flag may belong to
  // a newer run.
  if (_owns(*run)) _busy = false;

  const QString result = cancelled ? QStringLiteral("CANCELLED")
                         : failure ? connectFailureName(*failure)
                                   : QStringLiteral("CONNECTED");
  AppLog::connect(QStringLiteral("■ RUN END %1 in %2 ms, server=%3 transport=%4 entry=%5 attempts=%6 "
                                 "servers=%7 second_pass=%8 failed attempts=%9 last error=%10")
                      .arg(result, QString::number(millisSince(run->started)),
                           hostOr(run->server, QStringLiteral("-")),
                           run->transport ? transportName(*run->transport) : QStringLiteral("null"),
                           hostOr(run->entry, QStringLiteral("-")), QString::number(run->attempts),
                           QString::number(run->serversTried.size()), truth(run->secondPass),
                           QString::number(run->failedAttempts))
                      .arg(run->lastError.value_or(QStringLiteral("null"))));
  if (cancelled) {
    // Its end was reported by the disconnect; a successor's state is not this run's to touch.
    emit changed();
    co_return;
  }

  const QString outcome = !failure                                       ? QStringLiteral("connected")
                          : *failure == ConnectFailure::permissionDenied ? QStringLiteral("permission_denied")
                                                                         : QStringLiteral("failed");
  _finishRun(*run, outcome, failure);
  _lastFailure = failure;
  // The tunnel may have dropped after its last check, so the status is read again before a session
  // opens. _onStatus() skipped that step while _busy was set.
  if (!failure && _status.state == TunnelState::connected) {
    co_await _sessionStarted();
    _trackConnected(*run);
    spawn(ConnectionReports::_sendIfDue());
  }
  if (failure) {
    _trackFailed(*run, *failure);
    // _failed() marks a tunnel it has stopped; this stop covers failures that did not pass through
    // it, such as a refused permission, a missing server or an exception.
    if (_status.state != TunnelState::disconnected && !run->stoppedTunnel) co_await VpnChannel::stop();
  }
  emit changed();
}

void ConnectionController::showForTesting(TunnelStatus status, bool busy,
                                          std::optional<ConnectFailure> failure, ServerPtr server,
                                          std::optional<Transport> transport) {
  _status = std::move(status);
  _busy = busy;
  _lastFailure = failure;
  _activeServer = std::move(server);
  _activeTransport = transport;
  emit changed();
}

QCoro::Task<> ConnectionController::disconnect(std::optional<QString> source) {
  if (source)
    Analytics::track(QStringLiteral("vpn_disconnect_tapped"),
                     Properties{{"source", text(*source)}, {"while_connecting", _busy}});
  AppLog::connect(QStringLiteral("disconnect (%1)%2")
                      .arg(source.value_or(QStringLiteral("app")),
                           _busy ? QStringLiteral(" while connecting") : QString()));
  if (_busy) {
    if (_current) {
      // Reported before the cancel, with the counts reached so far. _finishRun() marks the run as
      // reported, and connect() returns early for a cancelled run, so the end is reported once.
      _finishRun(*_current, QStringLiteral("cancelled"), std::nullopt);
      _current->cancelled = true;
    }
    // A new connect() may start from here on, even while the old run is still unwinding.
    _busy = false;
  }
  // The service forgets a tunnel's byte counts with the tunnel: an open session takes them now.
  if (ProtectionStats::started()) {
    const auto [rx, tx] = co_await VpnChannel::traffic();
    _trafficBeforeStop = rx + tx;
  }
  co_await VpnChannel::stop();
  emit changed();
}

// Null clears the selection, so a run falls back to the catalog's default. connect() returns at
// once while a run is under way; the selection is stored all the same.
QCoro::Task<> ConnectionController::pick(ServerPtr server) {
  _selected = server;
  if (server) ServerShortlist::used(*server);
  emit changed();
  co_await connect();
}

void ConnectionController::select(ServerPtr server) {
  _selected = std::move(server);
  emit changed();
}

QCoro::Task<> ConnectionController::refreshSuggested() {
  _suggested = ServerCatalog::defaultServer();
  emit changed();
  co_return;
}

// New settings reach a standing tunnel by a fresh run over it. Without a tunnel, or during a run,
// just the listeners are told.
QCoro::Task<> ConnectionController::protocolsChanged() {
  emit changed();
  if (_status.state == TunnelState::connected && !_busy) co_await connect();
}

// An empty result means connected or cancelled, and connect() tells the two apart by
// run->cancelled. The order is permission, fresh data, a server, then the loop over servers.
QCoro::Task<std::optional<ConnectFailure>> ConnectionController::_run(std::shared_ptr<ConnectionRun> run,
                                                                      ServerPtr from) {
  const bool prepared = co_await VpnChannel::prepare();
  if (!prepared) {
    AppLog::connect(QStringLiteral("VPN not available (no permission / the service is not answering)"));
    co_return ConnectFailure::permissionDenied;
  }
  co_await _freshen();
  if (run->cancelled) co_return std::nullopt;

  // _freshen() may have stopped waiting before a list came. With nothing to connect to, this fetch
  // is awaited in full.
  if (ServerCatalog::servers().empty()) {
    AppLog::connect(QStringLiteral("no server list yet: fetching it"));
    bool fetched = false;
    try {
      fetched = co_await ServerCatalog::refresh();
    } catch (const ServerListError&) {
      fetched = false;  // an unreadable list is no list
    }
    if (run->cancelled) co_return std::nullopt;
    if (!fetched) {
      AppLog::connect(QStringLiteral("server list unavailable"));
      co_return co_await _failed(run, ConnectFailure::noServers);
    }
  }

  // Maximum Security has one server and one transport, so there is a single attempt and no
  // fallback: a failure ends the run.
  if (const ServerPtr hidden = MaxSecurity::server()) {
    AppLog::connect(
        QStringLiteral("Maximum Security: hidden server %1 over VLESS only").arg(hidden->hostname));
    _use(*run, hidden, nullptr);
    _use(*run, Transport::vless);
    const std::optional<TunnelHop> hop = TunnelHop::of(hidden, Transport::vless);
    if (hop && hop->transport == Transport::vless) {
      run->countAttempt(*hidden);
      const bool ok = co_await _attempt(run, *hop, std::nullopt, 1);
      if (ok || run->cancelled) co_return std::nullopt;
    }
    co_return co_await _failed(run, ConnectFailure::unreachable);
  }

  const ServerPtr picked = from ? from : _selected ? _selected : ServerCatalog::defaultServer();
  ServerPtr server;
  if (picked) server = co_await _fresh(picked);
  if (!server) co_return ConnectFailure::noServers;
  if (server->hostname != picked->hostname) {
    AppLog::connect(QStringLiteral("pick %1 (%2) resolved to %3 (%4)")
                        .arg(picked->hostname, picked->location, server->hostname, server->location));
    // The selection follows to the resolved server, but not if it has moved to another one during
    // the waits.
    if (_owns(*run) && _selected && _selected->hostname == picked->hostname) _selected = server;
  }
  // A double hop needs an entry; without one the run goes single hop.
  ServerPtr entry = isDoubleHop() ? ProtocolSettings::entryFor(*server) : nullptr;
  const bool doubleHop = entry != nullptr;

  RunPlan plan;
  // The budget starts here, so permission, list fetching and the choice of the first server do not
  // use it up.
  plan.budgetStart = Clock::current().monotonicNow();
  QSet<QString> avoidedEntries;
  int served = 0;  // servers of the current pass
  bool second = false;
  while (true) {
    // Compared after _tryServer(): a server whose transports were all skipped had no attempt and
    // must not be marked as failed.
    const qint64 attemptsBefore = run->attempts;
    const bool connected = co_await _tryServer(run, plan, server, entry);
    if (connected || run->cancelled) co_return std::nullopt;
    // Only a cause on the server's side counts against it; a double hop's failure may be its entry's.
    if (!doubleHop && run->attempts > attemptsBefore && plan.remoteFailure) _serverFailed(*server);
    if (plan.budgetSpent()) {
      AppLog::connect(QStringLiteral("run budget of %1 s spent").arg(runBudget.count()));
      break;
    }
    ++served;

    if (doubleHop) {
      // The exit stays; the entry moves to a location not used yet.
      avoidedEntries.insert(entry->location);
      // Used entry locations add up: after entries in A and B have failed, the next must lie
      // outside both. With none left the run ends without a second pass.
      entry = ProtocolSettings::entryFor(*server, avoidedEntries);
      if (!entry) break;
      continue;
    }

    ServerPtr next;
    // With passSize servers served, next stays empty, which leads to the second pass or, in that
    // pass, to the end of the run.
    if (served < passSize) {
      next = co_await _nextServer(plan.triedPairs, plan.bannedTransports);
      if (run->cancelled) co_return std::nullopt;
    }
    // The second pass runs at most once, after a forced refresh. triedPairs and bannedTransports
    // are kept, so it takes up servers and transports that the first pass did not reach or that
    // the new list brought.
    if (!next && !second && !plan.budgetSpent()) {
      run->secondPass = true;
      AppLog::connect(QStringLiteral("out of servers: the list once more (second pass)"));
      co_await _freshen(true);
      if (run->cancelled) co_return std::nullopt;
      next = co_await _nextServer(plan.triedPairs, plan.bannedTransports);
      if (run->cancelled) co_return std::nullopt;
      served = 0;
      second = true;
    }
    if (!next) break;
    server = next;
  }
  if (run->cancelled) co_return std::nullopt;
  co_return co_await _failed(run, ConnectFailure::unreachable);
}

// Looked at between attempts: an attempt under way is not cut short, so a run can last longer than
// runBudget.
bool ConnectionController::RunPlan::budgetSpent() const {
  return elapsedSince(budgetStart) >= runBudget;
}

// Identifies one way to a server: server s1 gives "s1|" and the transport's name, and the same
// server through entry e1 gives "e1>s1|" and the name. A changed entry therefore makes the pair
// untried again.
QString ConnectionController::_pair(const Server& server, Transport transport, const ServerPtr& entry) {
  QString key = entry ? entry->hostname + QLatin1Char('>') : QString();
  return key + server.hostname + QLatin1Char('|') + transportName(transport);
}

QCoro::Task<ServerPtr> ConnectionController::_nextServer(QSet<QString> tried, std::set<Transport> banned) {
  std::vector<ServerPtr> candidates;
  for (const ServerPtr& server : ServerCatalog::servers()) {
    if (server->hidden) continue;
    const std::vector<Transport> plan = ProtocolSettings::plan(*server);
    // A server stays a candidate while at least one transport of its plan is neither banned nor
    // tried on it.
    const bool open = std::any_of(plan.begin(), plan.end(), [&](Transport transport) {
      return !banned.contains(transport) && !tried.contains(_pair(*server, transport));
    });
    if (open) candidates.push_back(server);
  }
  if (candidates.empty()) co_return ServerPtr{};

  // Every probe starts here, together; each is awaited after, so the choice costs the cap at most.
  std::vector<QCoro::Task<LatencyProbe::Latency>> probes;
  probes.reserve(candidates.size());
  for (const ServerPtr& candidate : candidates)
    probes.push_back(cappedProbe(candidate));
  std::map<QString, std::chrono::milliseconds> latency;
  for (std::size_t index = 0; index < candidates.size(); ++index) {
    // Awaited in list order, while the later probes go on running. Servers without an answer get
    // no entry in latency, which pickNext() takes as unmeasured.
    const LatencyProbe::Latency measured = co_await std::move(probes[index]);
    if (measured) latency.emplace(candidates[index]->hostname, *measured);
  }
  co_return pickNext(candidates, ServerCatalog::recentlyFailed(), latency,
                     RegionalAccess::unreachableHosts());
}

// The smallest key wins, compared by tier, then latency, then list position. Example: a without a
// measurement gives (1, 2^30, 0), b at 80 ms gives (0, 80, 1) and c at 20 ms but recently failed
// gives (2, 20, 2), so b is chosen.
ServerPtr ConnectionController::pickNext(const std::vector<ServerPtr>& candidates,
                                         const QSet<QString>& recentlyFailed,
                                         const std::map<QString, std::chrono::milliseconds>& latency,
                                         const QSet<QString>& unreachable) {
  if (candidates.empty()) return nullptr;
  constexpr qint64 unmeasured = qint64(1) << 30;
  const auto key = [&](std::size_t index) {
    const QString& host = candidates[index]->hostname;
    const auto measured = latency.find(host);
    // The worst mark decides: a server that is both unreachable and recently failed is in tier 3,
    // however fast it answered.
    const int tier = unreachable.contains(host)      ? 3
                     : recentlyFailed.contains(host) ? 2
                     : measured == latency.end()     ? 1
                                                     : 0;
    const qint64 millis = measured == latency.end() ? unmeasured : measured->second.count();
    return std::tuple(tier, millis, index);
  };
  std::size_t best = 0;
  for (std::size_t index = 1; index < candidates.size(); ++index)
    if (key(index) < key(best)) best = index;
  return candidates[best];
}

void ConnectionController::_serverFailed(const Server& server) {
  ServerCatalog::markFailed(server);
}

// Tries the transports of one server in plan order. True ends the run's loop and covers two cases,
// connected and cancelled; false means no transport worked or the budget ran out. plan outlives
// the call and carries tried pairs, bans and numbering on to the next server.
QCoro::Task<bool> ConnectionController::_tryServer(std::shared_ptr<ConnectionRun> run, RunPlan& plan,
                                                   ServerPtr server, ServerPtr entry) {
  _use(*run, server, entry);
  plan.remoteFailure = false;
  // In a double hop the device's link goes to the entry, so the entry's plan decides the
  // transports.
  const std::vector<Transport> transports = ProtocolSettings::plan(entry ? *entry : *server);
  if (!plan.firstTransport && !transports.empty()) plan.firstTransport = transports.front();
  QStringList names;
  for (const Transport transport : transports)
    names << transportName(transport);
  AppLog::connect(QStringLiteral("server %1 (%2)%3: plan %4%5")
                      .arg(server->hostname, server->location,
                           entry ? QStringLiteral(" via entry ") + entry->hostname : QString(),
                           names.join(QStringLiteral(" > ")),
                           run->secondPass ? QStringLiteral(" (second pass)") : QString()));

  for (const Transport transport : transports) {
    // The awg branch of _try() uses the hop alone and takes no entry, so awg is left out of a
    // double hop.
    if (entry && transport == Transport::awg) continue;
    if (plan.bannedTransports.contains(transport)) continue;
    const QString key = _pair(*server, transport, entry);
    if (plan.triedPairs.contains(key)) continue;
    // The run's loop logs the spent budget after the server.
    if (plan.budgetSpent()) break;
    if (run->cancelled) co_return true;

    std::optional<TunnelHop> hop;
    std::optional<TunnelHop> entryHop;
    if (!entry) {
      hop = TunnelHop::of(server, transport);
      if (!hop || hop->transport != transport) {
        AppLog::connect(QStringLiteral("  %1: %2 has no such transport, skipped")
                            .arg(transportName(transport), server->hostname));
        continue;
      }
    } else {
      entryHop = TunnelHop::of(entry, transport);
      // The second leg, from the entry to the exit, is asked for as VLESS whatever transport the
      // first leg uses.
      hop = TunnelHop::of(server, Transport::vless);
      if (!entryHop || entryHop->transport != transport) {
        AppLog::connect(QStringLiteral("  %1: entry %2 has no such transport, skipped")
                            .arg(transportName(transport), entry->hostname));
        continue;
      }
      if (!hop) continue;
    }

    run->countAttempt(*server);
    plan.triedPairs.insert(key);
    _use(*run, transport);
    // attemptBase grows across servers: two attempts on the first server make the next server's
    // first attempt number 3.
    const bool ok = co_await _attempt(run, *hop, entryHop, ++plan.attemptBase);
    if (ok) {
      if (ProtocolSettings::mode() == ConnectionMode::automatic && plan.firstTransport &&
          transport != *plan.firstTransport)
        Analytics::track(
            QStringLiteral("protocol_auto_switched"),
            Properties{{"to", text(transportName(transport))}, {"server", text(server->location)}});
      ServerCatalog::markWorking(*server);
      ProtocolSettings::connected(transport);
      co_return true;
    }
    if (run->cancelled) co_return true;
    // One remote failure among the server's transports is enough for _run() to mark the server as
    // failed; a "config.awg" error alone is not.
    if (isRemoteFailure(run->lastError)) plan.remoteFailure = true;
    // A configuration that cannot be built now cannot be built on the next server either.
    if (run->lastError == QStringLiteral("config.awg")) plan.bannedTransports.insert(transport);
  }
  co_return false;
}

// Wraps _try() with the log lines, the report and the counters. False also stands for an attempt
// that failed in a cancelled run, so the caller must look at run->cancelled.
QCoro::Task<bool> ConnectionController::_attempt(std::shared_ptr<ConnectionRun> run, TunnelHop hop,
                                                 std::optional<TunnelHop> entryHop, qint64 number) {
  const Clock::Instant started = Clock::current().monotonicNow();
  const Transport transport = entryHop ? entryHop->transport : hop.transport;
  AppLog::connect(
      QStringLiteral("  attempt %1: %2 to %3 (%4)%5")
          .arg(QString::number(number), transportName(transport), hop.server->hostname, hop.host,
               entryHop ? QStringLiteral(" via %1 (%2)").arg(entryHop->server->hostname, entryHop->host)
                        : QString()));
  const std::optional<QString> error = co_await _try(run, hop, entryHop);
  AppLog::connect(QStringLiteral("  attempt %1: %2 in %3 ms%4")
                      .arg(QString::number(number),
                           error ? QStringLiteral("FAILED ") + *error : QStringLiteral("OK"),
                           QString::number(millisSince(started)),
                           run->cancelled ? QStringLiteral(" (cancelled)") : QString()));
  // A cancelled run reports no further failures.
  if (error && run->cancelled) co_return false;

  ConnectionReports::Attempt report;
  report.autoMode = ProtocolSettings::mode() == ConnectionMode::automatic;
  report.entry = entryHop ? entryHop->server : nullptr;
  report.error = error;
  report.listAge = listAgeForReports(ServerCatalog::listAge());
  report.number = static_cast<int>(number);
  report.runId = run->id;
  report.exit = hop.server;
  report.stage = stageOf(error);
  report.startedAt = started;
  report.transport = transport;
  ConnectionReports::attempt(report);
  if (!error) co_return true;
  ++run->failedAttempts;
  run->lastError = error;
  Properties properties{{"server", text(hop.server->location)},
                        {"transport", text(transportName(transport))},
                        {"error", text(*error)}};
  if (entryHop) properties["entry"] = text(entryHop->server->location);
  Analytics::track(QStringLiteral("vpn_attempt_failed"), properties);
  co_return false;
}

// Makes one tunnel start. Returns an error code, or nothing once traffic has passed: a connected
// status alone is not a success.
QCoro::Task<std::optional<QString>> ConnectionController::_try(std::shared_ptr<ConnectionRun> run,
                                                               TunnelHop hop,
                                                               std::optional<TunnelHop> entryHop) {
  // Statuses of polls already queued describe the tunnel before this start.
  const auto waiter = std::make_shared<StatusWaiter>(TunnelServiceClient::lastQueuedCall());
  // Registered before the start call, so that a status arriving while the call is awaited is not
  // missed; its destructor takes the waiter off at each co_return.
  const WaiterRegistration registration(_waiters, *run, waiter);

  TunnelServiceClient::Started started;
  if (hop.transport == Transport::awg) {
    const std::optional<AwgKeys> keys = AwgIdentity::keys();
    const std::optional<AwgEndpoint>& endpoint = hop.server->awg;
    std::optional<QString> uapi;
    // Both an endpoint and this device's keys are needed; if one is missing, or no text can be
    // built, the attempt ends without touching the tunnel.
    if (endpoint && keys) uapi = endpoint->uapiText(hop.host, keys->presharedKey, keys->privateKey);
    if (!uapi) co_return errorCode("config.awg");
    QStringList addresses;
    addresses.append(keys->address);
    started = co_await VpnChannel::startAwg(addresses, endpoint->mtu.value_or(1280), *uapi);
  } else {
    started = co_await VpnChannel::start(XrayConfig::build(hop, entryHop));
  }
  waiter->startedAs(started.call);
  // A kill switch that could not be put in force is logged and shown but does not fail the
  // attempt.
  if (started.killSwitchError) {
    AppLog::connect(QStringLiteral("kill switch not in force: ") + *started.killSwitchError);
    if (_owns(*run)) {
      _killSwitchError = started.killSwitchError;
      emit changed();
    }
  }

  const Clock::Instant waitStart = Clock::current().monotonicNow();
  const std::optional<TunnelStatus> outcome = co_await waiter->wait(statusWait);
  // No status within statusWait is turned into a disconnected one with the error "timeout", so one
  // path below handles both cases.
  const TunnelStatus status =
      outcome.value_or(TunnelStatus{TunnelState::disconnected, errorCode("timeout"), {}});
  AppLog::connect(QStringLiteral("    tunnel %1%2 after %3 ms")
                      .arg(tunnelStateName(status.state),
                           status.error ? QStringLiteral(" (") + *status.error + QLatin1Char(')') : QString(),
                           QString::number(millisSince(waitStart))));
  // Other errors of the tunnel are folded into "dropped"; their own text goes to the log.
  if (status.state != TunnelState::connected)
    co_return errorCode(status.error == errorCode("timeout") ? "timeout" : "dropped");

  // A second check after a pause gives a fresh tunnel time to settle; both must fail for
  // "no_traffic".
  const bool first = co_await _trafficCheck(1);
  if (first) co_return std::nullopt;
  co_await delay(trafficRetryDelay);
  const bool second = co_await _trafficCheck(2);
  if (second) co_return std::nullopt;
  co_return errorCode("no_traffic");
}

QCoro::Task<bool> ConnectionController::_trafficCheck(int number) {
  const Clock::Instant started = Clock::current().monotonicNow();
  const bool ok = co_await NetworkCheck::carriesTraffic();
  AppLog::connect(QStringLiteral("    traffic check %1: %2 in %3 ms")
                      .arg(QString::number(number),
                           ok ? QStringLiteral("OK") : QStringLiteral("NOTHING CAME THROUGH"),
                           QString::number(millisSince(started))));
  co_return ok;
}

// Stops the tunnel before asking about the internet, so that the check does not go through a dead
// tunnel. An offline device outranks the reason given in otherwise.
QCoro::Task<ConnectFailure> ConnectionController::_failed(std::shared_ptr<ConnectionRun> run,
                                                          ConnectFailure otherwise) {
  if (_status.state != TunnelState::disconnected) {
    co_await VpnChannel::stop();
    // Read by _offline(), which would otherwise go by an old blocking status, and by connect(),
    // which then leaves out its own stop.
    run->stoppedTunnel = true;
  }
  const bool offline = co_await _offline(run);
  co_return offline ? ConnectFailure::offline : otherwise;
}

// Maps a possibly outdated server object to the current list. If it is no longer there the default
// server takes its place, so the result can be another server, or null.
QCoro::Task<ServerPtr> ConnectionController::_fresh(ServerPtr server) {
  if (server->hidden) co_return MaxSecurity::server();
  ServerPtr resolved = ServerCatalog::resolve(server);
  if (!resolved) resolved = ServerCatalog::defaultServer();
  co_return resolved;
}

QCoro::Task<> ConnectionController::_freshen(bool force) {
  // A forced refresh accepts no cached age and is awaited to its end; a normal one accepts data up
  // to listMaxAge old and holds the run up for freshenWait at most.
  const auto maxAge = force ? std::chrono::milliseconds(0) : std::chrono::milliseconds(listMaxAge);
  auto done = Completion<>::make();
  spawn(freshenDetached(maxAge, force, done));
  if (force) {
    co_await wait(done);
  } else {
    // Past the wait the fetches run on by themselves.
    co_await withTimeout(arrival(done), freshenWait);
  }
}

// True takes two offline verdicts with a pause between them, so that a short gap, such as a
// network change, is not reported as offline.
QCoro::Task<bool> ConnectionController::_offline(std::shared_ptr<ConnectionRun> run) {
  // Kill-switch filters block the check's traffic: an "offline" verdict would be the filters'.
  if (_status.blocking && !run->stoppedTunnel) co_return false;
  const InternetState first = co_await NetworkCheck::internet();
  if (first != InternetState::offline) co_return false;
  co_await delay(offlineRecheckDelay);
  const InternetState second = co_await NetworkCheck::internet();
  co_return second == InternetState::offline;
}

// Polls can repeat a status, so just changes are logged, yet each status is stored and offered to
// the waiters.
void ConnectionController::_onStatus(const TunnelStatus& status) {
  if (status.state != _status.state || status.error != _status.error)
    AppLog::log(QStringLiteral("tunnel"),
                QStringLiteral("%1 -> %2%3")
                    .arg(tunnelStateName(_status.state), tunnelStateName(status.state),
                         status.error ? QStringLiteral(" (") + *status.error + QLatin1Char(')') : QString()));
  _status = status;
  // _sessionEnded() returns at once if no session is open, so repeated disconnected statuses do no
  // harm. A connected status during a run opens no session: connect() does that after the traffic
  // check.
  if (status.state == TunnelState::disconnected)
    spawn(_sessionEnded());
  else if (status.state == TunnelState::connected && !_busy)
    spawn(_sessionStarted());
  // Iterates over a copy: offer() may resume an attempt, whose registration then changes _waiters
  // during the loop.
  const std::vector<std::weak_ptr<StatusWaiter>> waiters = _waiters;
  for (const std::weak_ptr<StatusWaiter>& entry : waiters)
    if (const auto waiter = entry.lock()) waiter->offer(status);
  emit changed();
}

// Called from connect() and from _onStatus(); the check on top keeps one tunnel from opening two
// sessions.
QCoro::Task<> ConnectionController::_sessionStarted() {
  if (ProtectionStats::started()) co_return;
  ProtectionStats::sessionStarted(_status.since.value_or(Clock::current().now()));
  const QPointer<ConnectionController> self(this);
  const auto [rx, tx] = co_await VpnChannel::traffic();
  // Byte counts at the start of the session, taken off by _sessionEnded(). The controller may be
  // gone after the wait, hence the pointer check.
  if (self) self->_trafficBase = rx + tx;
}

QCoro::Task<> ConnectionController::_sessionEnded() {
  if (!ProtectionStats::started()) co_return;
  // Both values are taken before the wait, as a new session could overwrite them. exchange empties
  // the saved total, so it counts for one session.
  const qint64 base = _trafficBase;
  const std::optional<qint64> beforeStop = std::exchange(_trafficBeforeStop, std::nullopt);
  const auto [rx, tx] = co_await VpnChannel::traffic();
  // After a stop the service counts 0; the totals read just before it stand for the session.
  const qint64 total = std::max(rx + tx, beforeStop.value_or(0));
  constexpr qint64 most = qint64(1) << 62;
  // With a base of 1000, 5000 before the stop and 0 after it, total is 5000 and the session gets
  // 4000 bytes. If the counter restarted below the base, the clamp gives 0 instead of a negative
  // size.
  const qint64 bytes = std::clamp(total - base, qint64(0), most);
  ProtectionStats::sessionEnded(static_cast<double>(bytes));
}

// The reported flag makes a second call do nothing. A named problem outranks the last attempt's
// error; a cancelled run passes no problem and so carries that error, if any.
void ConnectionController::_finishRun(ConnectionRun& run, const QString& outcome,
                                      std::optional<ConnectFailure> problem) {
  if (run.reported) return;
  run.reported = true;
  std::optional<QString> error;
  if (outcome != QStringLiteral("connected")) error = problem ? connectFailureName(*problem) : run.lastError;
  _trackRunFinished(run, outcome, error, problem);
}

// Builds the event from plain values, without a run. problem and error are left out when empty,
// and list_age_s is -1 without a list.
nlohmann::ordered_json ConnectionController::runFinishedProperties(
    qint64 attempts, qint64 durationMs, const std::optional<QString>& error,
    std::optional<Clock::Duration> listAge, const QString& outcome, std::optional<ConnectFailure> problem,
    bool secondPass, qint64 servers, const QString& source) {
  Properties properties{{"outcome", text(outcome)},
                        {"duration_ms", durationMs},
                        {"attempts", attempts},
                        {"servers", servers},
                        {"second_pass", secondPass},
                        {"source", text(source)},
                        {"list_age_s", listAgeSeconds(listAge)}};
  if (problem) properties["problem"] = text(connectFailureName(*problem));
  if (error) properties["error"] = text(*error);
  return properties;
}

void ConnectionController::_trackRunFinished(ConnectionRun& run, const QString& outcome,
                                             const std::optional<QString>& error,
                                             std::optional<ConnectFailure> problem) {
  const std::optional<Clock::Duration> listAge = ServerCatalog::listAge();
  const qint64 durationMs = run.start.msecsTo(Clock::current().now());
  // A first_connect run sends no event here, but its ConnectionReports entry below is still made.
  if (run.source != QStringLiteral("first_connect"))
    Analytics::track(QStringLiteral("vpn_run_finished"),
                     runFinishedProperties(run.attempts, durationMs, run.lastError, listAge, outcome, problem,
                                           run.secondPass, run.serversTried.size(), run.source));
  ConnectionReports::Run report;
  report.attempts = static_cast<int>(run.attempts);
  report.autoMode = ProtocolSettings::mode() == ConnectionMode::automatic;
  report.error = error;
  report.runId = run.id;
  report.listAge = listAgeForReports(listAge);
  report.outcome = outcome;
  report.secondPass = run.secondPass;
  report.servers = run.locationsTried;
  report.startedAt = run.started;
  ConnectionReports::run(report);
}

void ConnectionController::_trackConnected(const ConnectionRun& run) {
  const std::optional<QString> country = Region::country();
  // blocked_region holds the country when Region::blocksIKEv2() is true for it, otherwise an empty
  // text; transport is empty too if the run set none.
  Analytics::track(
      QStringLiteral("vpn_connected"),
      Properties{{"server", text(locationOrEmpty(run.server))},
                 {"mode", text(connection_mode::name(mode()))},
                 {"double_hop", run.entry != nullptr},
                 {"transport", text(run.transport ? transportName(*run.transport) : QString())},
                 {"russia", Region::isRussia()},
                 {"blocked_region", text(country && Region::blocksIKEv2(*country) ? *country : QString())},
                 {"source", text(run.source)}});
}

// attempts here counts failed attempts, not those started. error is empty when the run failed
// before an attempt did, as with a refused permission.
void ConnectionController::_trackFailed(const ConnectionRun& run, ConnectFailure failure) {
  Analytics::track(QStringLiteral("vpn_connect_failed"),
                   Properties{{"server", text(locationOrEmpty(run.server))},
                              {"problem", text(connectFailureName(failure))},
                              {"error", text(run.lastError.value_or(QString()))},
                              {"attempts", run.failedAttempts},
                              {"source", text(run.source)}});
}

}  // namespace zelmor
