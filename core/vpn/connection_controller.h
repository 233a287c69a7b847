#pragma once

#include <qcoro/qcorotask.h>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <vector>

#include "core/desktop/tunnel_status.h"
#include "core/servers/server.h"
#include "core/vpn/connection_mode.h"
#include "core/vpn/connection_run.h"
#include "core/vpn/transport.h"
#include "core/vpn/tunnel_hop.h"

namespace zelmor {

// Why a run ended without a tunnel. The member name is what logs and analytics carry.
enum class ConnectFailure { noServers, offline, permissionDenied, unreachable };
QString connectFailureName(ConnectFailure failure);

// The questions a connect may put to the UI before it starts.
enum class ConnectPrompt {
  // The tunnel service is not ready yet and the VPN-permission explainer applies: go on?
  permission,
};

// Turns "connect" and "disconnect" into tunnels. A connect starts a connection run: it checks
// that the tunnel service answers, freshens the configuration and the server list, resolves the
// server and makes attempts (one start request each, then the service's status and a traffic
// check) until one gives a tunnel that carries traffic. It follows the service's status stream,
// opens and closes the protected sessions and reports every run once. One lives as long as the
// app's root view; `changed` tells the views. Event-loop thread only.
class ConnectionController : public QObject {
  Q_OBJECT

public:
  // The UI's answer to a prompt: true or none goes on, false stops the connect.
  using PromptHook = std::function<QCoro::Task<std::optional<bool>>(ConnectPrompt)>;

  explicit ConnectionController(QObject* parent = nullptr);
  ~ConnectionController() override;

  // Runs a connection run and completes when it has ended; does nothing while one is busy.
  QCoro::Task<> connect(ServerPtr from = nullptr, QString source = QStringLiteral("button"));
  // Cancels a busy run and stops the tunnel. `source`: "button", "hotkey", "tray", "quit".
  QCoro::Task<> disconnect(std::optional<QString> source = std::nullopt);
  // Chooses the server and connects to it.
  QCoro::Task<> pick(ServerPtr server);
  // Chooses the server (none: the system chooses) without connecting.
  void select(ServerPtr server);
  QCoro::Task<> refreshSuggested();
  // Changed protocol settings take effect on a connected tunnel through a new run.
  QCoro::Task<> protocolsChanged();
  ConnectionMode mode() const;
  bool isDoubleHop() const;
  // Stops following the status stream and the regional reachability.
  void dispose();

  const TunnelStatus& status() const { return _status; }
  bool busy() const { return _busy; }
  std::optional<ConnectFailure> lastFailure() const { return _lastFailure; }
  // Before the blocked-site card's retry.
  void clearLastFailure() { _lastFailure.reset(); }
  ServerPtr activeServer() const { return _activeServer; }
  std::optional<Transport> activeTransport() const { return _activeTransport; }
  ServerPtr selected() const { return _selected; }
  ServerPtr activeEntry() const { return _activeEntry; }
  ServerPtr suggested() const { return _suggested; }
  const QString& runSource() const { return _runSource; }
  // The service's word that the kill switch of the last run's tunnel is not in force; kept
  // until the next run starts.
  const std::optional<QString>& killSwitchError() const { return _killSwitchError; }
  void setPromptHook(PromptHook hook) { _promptHook = std::move(hook); }
  // None when no UI installed one: the connect then goes on without asking.
  const PromptHook& promptHook() const { return _promptHook; }
  // What the views read, set by hand, so the gallery can draw every state without a tunnel
  // service; after `dispose`, so the status stream cannot overwrite it.
  void showForTesting(TunnelStatus status, bool busy, std::optional<ConnectFailure> failure, ServerPtr server,
                      std::optional<Transport> transport);

  // The "vpn_run_finished" properties, in their order.
  static nlohmann::ordered_json runFinishedProperties(qint64 attempts, qint64 durationMs,
                                                      const std::optional<QString>& error,
                                                      std::optional<Clock::Duration> listAge,
                                                      const QString& outcome,
                                                      std::optional<ConnectFailure> problem, bool secondPass,
                                                      qint64 servers, const QString& source);

  // The key of an attempt on (entry, server, transport), so that a run never repeats one.
  static QString _pair(const Server& server, Transport transport, const ServerPtr& entry = nullptr);
  // The next server of a single-hop run: among the catalogue's visible servers whose plan still
  // holds a transport neither banned nor tried, all probed at once (each capped at
  // `probeCap`), the best by `pickNext`; none when no server is left.
  static QCoro::Task<ServerPtr> _nextServer(QSet<QString> tried, std::set<Transport> banned);
  // The best candidate by (tier, latency, index): unreachable from the region last, then the
  // recently failed, then the unmeasured, then by latency; catalogue order breaks ties. None for
  // an empty list.
  static ServerPtr pickNext(const std::vector<ServerPtr>& candidates, const QSet<QString>& recentlyFailed,
                            const std::map<QString, std::chrono::milliseconds>& latency,
                            const QSet<QString>& unreachable);

  static constexpr std::chrono::milliseconds statusWait{15'000};
  static constexpr std::chrono::milliseconds trafficRetryDelay{1'500};
  static constexpr std::chrono::milliseconds freshenWait{3'000};
  static constexpr std::chrono::milliseconds offlineRecheckDelay{1'500};
  static constexpr std::chrono::seconds listMaxAge{300};
  static constexpr std::chrono::milliseconds probeCap{1'200};
  // Read before each attempt and after each server, never inside an attempt: a run may last the
  // budget plus one attempt.
  static constexpr std::chrono::seconds runBudget{120};
  // Servers per pass of a single-hop run.
  static constexpr int passSize = 4;

signals:
  void changed();

private:
  // The state one server's plan leaves for the servers after it.
  struct RunPlan {
    QSet<QString> triedPairs;
    std::set<Transport> bannedTransports;
    std::optional<Transport> firstTransport;  // of the run's first plan
    qint64 attemptBase = 0;
    Clock::Instant budgetStart{};
    // An attempt on the current server failed for a cause on the server's side.
    bool remoteFailure = false;

    bool budgetSpent() const;
  };

  QCoro::Task<std::optional<ConnectFailure>> _run(std::shared_ptr<ConnectionRun> run, ServerPtr from);
  // Works through the server's plan; true when a tunnel came up (or the run was cancelled).
  QCoro::Task<bool> _tryServer(std::shared_ptr<ConnectionRun> run, RunPlan& plan, ServerPtr server,
                               ServerPtr entry);
  QCoro::Task<bool> _attempt(std::shared_ptr<ConnectionRun> run, TunnelHop hop,
                             std::optional<TunnelHop> entryHop, qint64 number);
  // The attempt's error code, none on success.
  QCoro::Task<std::optional<QString>> _try(std::shared_ptr<ConnectionRun> run, TunnelHop hop,
                                           std::optional<TunnelHop> entryHop);
  QCoro::Task<bool> _trafficCheck(int number);
  // The end of a run that found no tunnel: offline when the machine is, else `otherwise`. A
  // tunnel that is still up is stopped first, so it cannot swallow the check.
  QCoro::Task<ConnectFailure> _failed(std::shared_ptr<ConnectionRun> run, ConnectFailure otherwise);

  QCoro::Task<ServerPtr> _fresh(ServerPtr server);
  static void _serverFailed(const Server& server);
  QCoro::Task<> _freshen(bool force = false);
  QCoro::Task<bool> _offline(std::shared_ptr<ConnectionRun> run);

  void _onStatus(const TunnelStatus& status);
  QCoro::Task<> _sessionStarted();
  QCoro::Task<> _sessionEnded();
  void _finishRun(ConnectionRun& run, const QString& outcome, std::optional<ConnectFailure> problem);
  void _trackRunFinished(ConnectionRun& run, const QString& outcome, const std::optional<QString>& error,
                         std::optional<ConnectFailure> problem);
  void _trackConnected(const ConnectionRun& run);
  void _trackFailed(const ConnectionRun& run, ConnectFailure failure);

  // Whether the run may still write what the views read: it is the current one and not cancelled.
  bool _owns(const ConnectionRun& run) const;
  void _use(ConnectionRun& run, ServerPtr server, ServerPtr entry);
  void _use(ConnectionRun& run, Transport transport);

  QMetaObject::Connection _sub;
  QMetaObject::Connection _regionalSub;
  TunnelStatus _status;
  bool _busy = false;
  std::optional<ConnectFailure> _lastFailure;
  ServerPtr _activeServer;
  std::optional<Transport> _activeTransport;
  ServerPtr _selected;
  ServerPtr _activeEntry;
  PromptHook _promptHook;
  qint64 _trafficBase = 0;
  // The tunnel's rx + tx read by a disconnect just before its stop.
  std::optional<qint64> _trafficBeforeStop;
  ServerPtr _suggested;
  QString _runSource = QStringLiteral("button");
  std::optional<QString> _killSwitchError;
  // The latest run; its counters are the "current run" of the logs and reports.
  std::shared_ptr<ConnectionRun> _current;
  // The waits of attempts in progress, the current run's and those of cancelled runs.
  std::vector<std::weak_ptr<StatusWaiter>> _waiters;
};

}  // namespace zelmor
