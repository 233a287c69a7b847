#pragma once

#include <qcoro/qcorotask.h>
#include <QMap>
#include <QString>
#include <QStringList>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "core/desktop/tunnel_status_stream.h"
#include "core/runtime/clock.h"

namespace zelmor {

// The app's client of the tunnel service: one connection kept open, one request at a time in
// the order the calls were made, each with its time-out, and the connection dropped after any
// failure. Once the status stream has a listener, the service's status is polled every 400 ms
// and the stream carries every change. Operations never throw: each has its own result for a
// service that does not answer. Event-loop thread only; log lines go under "service".
class TunnelServiceClient {
public:
  // The status stream; made at first use.
  static TunnelStatusStream& status();

  // The tunnel's (rx, tx) byte totals; (0, 0) on any failure.
  static QCoro::Task<std::pair<qint64, qint64>> traffic();
  // True when the service answers a "version" request.
  static QCoro::Task<bool> isAvailable();
  static QCoro::Task<std::optional<QString>> coreVersion();
  // The service's log tails by file name; empty on failure.
  static QCoro::Task<QMap<QString, QString>> logs();
  static QCoro::Task<std::optional<nlohmann::json>> diag();
  // Sends the text to the service's log; nobody waits and failures are ignored.
  static void note(const QString& text);
  // What a start request tells its caller: the number of its queued call (statuses of later
  // calls show the outcome), and the service's note that the kill switch could not be put in
  // force beside a started tunnel.
  struct Started {
    qint64 call = 0;
    std::optional<QString> killSwitchError;
  };

  // stop, start and startAwg report no failure; each ends with one status poll.
  static QCoro::Task<> stop();
  // `config` is the proxy-engine document's JSON text.
  static QCoro::Task<Started> start(QString config);
  static QCoro::Task<Started> startAwg(QStringList addresses, int mtu, QString uapi);
  // Sends the kill-switch and LAN settings; the service's kill-switch answer, or none.
  static QCoro::Task<std::optional<nlohmann::json>> firewall();

  // Every call is numbered as it is queued, from 1; the number of the latest one (0: none yet).
  static qint64 lastQueuedCall();

  // Stops the poll, closes the connection and forgets every state.
  static void resetForTesting();

  static constexpr Clock::Duration pollInterval{400};
  static constexpr Clock::Duration shortTimeout = std::chrono::seconds(8);
  // "start", "startAwg", "logs" and "diag" may take long on the service's side.
  static constexpr Clock::Duration longTimeout = std::chrono::seconds(45);
  // The longest "killSwitchError" text handed on; the rest is cut.
  static constexpr qsizetype killSwitchErrorLimit = 300;
};

}  // namespace zelmor
