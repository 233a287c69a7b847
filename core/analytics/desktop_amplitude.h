#pragma once

#include <qcoro/qcorotask.h>
#include <QRandomGenerator>
#include <QString>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "core/platform/http_client.h"
#include "core/runtime/shared_task.h"
#include "core/runtime/timer.h"

namespace zelmor {

// The app's uploader of analytics events (the analytics service's HTTP API, version 2). It stamps
// each event with the device, session and platform fields and keeps a queue of at most `maxQueued`
// events, saved in "analytics.desktopQueue" (JSON text) on every change once started. Batches of
// up to `batchSize` go out every `flushInterval` from `start` to `close`, as soon as `flushAt`
// events wait, and when the app quits. One flush at a time. A batch is removed after a 200 or 400
// by the events' insert ids, so that what was queued during its flight is never taken for it. The
// API key is never logged. Event-loop thread only.
class DesktopAmplitude : public std::enable_shared_from_this<DesktopAmplitude> {
public:
  using Json = nlohmann::ordered_json;

  static constexpr std::size_t maxQueued = 1000;
  static constexpr std::size_t batchSize = 100;
  static constexpr std::size_t flushAt = 20;
  static constexpr std::chrono::seconds flushInterval{30};
  static constexpr std::chrono::seconds exchangeTimeout{35};
  static constexpr std::chrono::seconds closeWait{3};
  static constexpr qint64 answerBodyLimit = 64 << 10;

  // `userId`: the id that "user_id" and "device_id" carry, or none ("device_id" is then
  // "windows-<session id>"). The session id is the creation time in Unix milliseconds.
  DesktopAmplitude(QString apiKey, QString host, std::optional<QString> userId,
                   std::shared_ptr<HttpClient> client);
  ~DesktopAmplitude();
  DesktopAmplitude(const DesktopAmplitude&) = delete;
  DesktopAmplitude& operator=(const DesktopAmplitude&) = delete;

  // Takes the events stored in "analytics.desktopQueue" behind any queued already (a stored queue
  // that is not a JSON array of objects is left out), starts the periodic flush and flushes once.
  void start();
  void track(const QString& name, const Json& properties);
  // An identify event: {"$set": properties}.
  void identify(const Json& properties);
  // True also empties the queue and removes the stored one.
  void setOptOut(bool optedOut);
  bool optedOut() const { return _optedOut; }

  // Sends the queue batch by batch until it is empty, an answer is neither 200 nor 400, or an
  // exchange fails. Returns at once while a flush runs, when opted out or with an empty queue.
  QCoro::Task<> flush();
  // Stops the periodic flush, then flushes (or joins the flush that runs) and waits for it at most
  // `closeWait`.
  QCoro::Task<> close();

  const std::vector<Json>& queue() const { return _queue; }
  qint64 sessionId() const { return _sessionId; }
  bool flushing() const { return _flight.inFlight(); }
  // "https://<host>/2/httpapi".
  QString endpoint() const;

private:
  void add(Json event);
  void save();
  QCoro::Task<> flushAll();

  QString _apiKey;
  QString _host;
  std::optional<QString> _userId;
  std::shared_ptr<HttpClient> _client;
  qint64 _sessionId = 0;
  QRandomGenerator _random;
  std::vector<Json> _queue;
  bool _started = false;
  bool _optedOut = false;
  Timer _timer;
  SharedTask<> _flight;
};

}  // namespace zelmor
