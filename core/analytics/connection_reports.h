#pragma once

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/runtime/clock.h"
#include "core/servers/server.h"
#include "core/vpn/transport.h"

namespace zelmor {

// One small record per connection attempt and per connection run, queued in the preference
// "reports.queue" (a JSON array, oldest first) and uploaded to the configuration API ("report") so
// that the operator sees which servers and transports fail where. Uploads start at least
// `spacing` apart on monotonic time, one at a time, in batches bounded by `batchLimit` events and
// `bodyLimit` bytes; a 413 halves the batch. Nothing is recorded or sent without consent (the
// privacy answer and analytics). Producers never wait: `attempt` and `run` return at once.
// Event-loop thread only.
class ConnectionReports {
public:
  using Json = nlohmann::ordered_json;

  static constexpr int maxEvents = 100;
  static constexpr std::chrono::seconds maxAge{86'400};
  static constexpr std::chrono::seconds spacing{10};
  static constexpr qsizetype bodyLimit = 30'720;
  static constexpr int maxServers = 20;

  // What the connection run knows of one attempt.
  struct Attempt {
    bool autoMode = false;
    ServerPtr entry;  // the double hop's entry server, else null
    std::optional<QString> error;
    std::optional<std::chrono::seconds> listAge;  // age of the server list
    int number = 0;                               // the attempt's number within its run
    std::optional<QString> runId;
    ServerPtr exit;
    std::optional<QString> stage;  // "install", "verify", "connect" on failure
    Clock::Instant startedAt;      // on the clock's monotonic time
    Transport transport = Transport::vless;
  };

  // What the connection run knows of itself at its end.
  struct Run {
    int attempts = 0;
    bool autoMode = false;
    std::optional<QString> error;
    std::optional<QString> runId;
    std::optional<std::chrono::seconds> listAge;
    QString outcome;  // "connected" for success
    bool secondPass = false;
    QStringList servers;                      // the servers tried, in order
    std::optional<Clock::Instant> startedAt;  // on the clock's monotonic time
  };

  // A new run id: a random version-4 UUID in lower case.
  static QString newRunId();

  // Queue an event for the attempt or the run: "ts" and "ms" ("duration_ms") are taken now, "net"
  // when the event is stored. Return at once; storing and uploading run on unawaited.
  static void attempt(const Attempt& attempt);
  static void run(const Run& run);

  // Uploads what is due: discards the queue without consent; else, unless an upload is in flight,
  // sends the oldest batch once the spacing since the last upload start has passed (or sets one
  // timer for it).
  static QCoro::Task<> _sendIfDue();
  // The privacy question answered and analytics allowed.
  static bool _allowed();

  // The value functions of the events.
  // "server": the exit's host name; a double hop's is "<entry>><exit>".
  static QString address(const Server* entry, const Server& exit);
  // "transport": "double" for a double hop, else "awg", "hysteria2", "vless", or "vless-xhttp"
  // when the exit's VLESS endpoint streams over xhttp.
  static QString transportName(Transport transport, const Server& exit, bool doubleHop);
  // Only A-Z, a-z, 0-9 and "-" kept, cut to 40 characters.
  static QString cleanRunId(const QString& runId);
  // Every character but A-Z, a-z, 0-9, "_", "." and "-" made "_", cut to 32 characters.
  static QString cleanStage(const QString& stage);
  // `AppInfo::version`, then " (<build>)" when there is a build; cut to 24 characters.
  static QString buildText();

  // The events built for a call at the wall-clock time `at` (the monotonic `now` for "ms"), with
  // "net" given; what `attempt` and `run` store.
  static Json _attemptEvent(const Attempt& attempt, const QDateTime& at, Clock::Instant now,
                            const QString& net);
  static Json _runEvent(const Run& run, const QDateTime& at, Clock::Instant now, const QString& net);

  // "reports.queue" with the bounds applied at the current time: an unreadable queue is empty,
  // members that are not objects are dropped, then events not newer than a day and all but the
  // newest `maxEvents`.
  static Json _readQueue();
  // Writes the queue with the bounds applied; an empty one removes the preference.
  static void _writeQueue(Json events);

  // Whether an upload is in flight or a timer will start the next one: the queue drains on its own
  // until neither holds.
  static bool _draining();
  // Uploads started in this process.
  static int _uploadsStarted();

  // The batch limit now (`maxEvents`, halved by each 413).
  static int batchLimitForTesting();
  // Forgets the in-flight flag, the last upload time, the batch limit and the timer.
  static void resetForTesting();
};

}  // namespace zelmor
