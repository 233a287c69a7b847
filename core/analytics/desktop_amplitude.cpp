/*
 * Queues analytics events in memory, mirrors them to a preference and posts them in batches to the
 * HTTP endpoint. `track` and `identify` shape an event; `add` stamps it, saves the queue and asks
 * for a flush once enough have gathered. `start` must run before anything is saved, and it also
 * begins the periodic flush. Events leave the queue after an answer of 200 or 400 and stay for a
 * later try after other failures. The object must be owned by a shared_ptr, because `flush` and
 * `close` take a reference to it for their coroutines.
 */
#include "core/analytics/desktop_amplitude.h"

#include <QDebug>
#include <QSysInfo>
#include <algorithm>
#include <set>
#include <string>

#include "core/app_info.h"
#include "core/app_log.h"
#include "core/platform/bounded_json.h"
#include "core/platform/preferences.h"
#include "core/runtime/clock.h"
#include "core/runtime/exception_text.h"
#include "core/runtime/tasks.h"

namespace zelmor {

namespace {

using Json = DesktopAmplitude::Json;

const QString queueKey = QStringLiteral("analytics.desktopQueue");
const QString area = QStringLiteral("Analytics");

qint64 nowMilliseconds() {
  return Clock::current().now().toMSecsSinceEpoch();
}

std::string dumped(const Json& value) {
  // Invalid UTF-8 is replaced, where the default handler would throw.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// What removes an event after its batch's answer: its insert id, else (an event from elsewhere)
// the whole event.
std::string identity(const Json& event) {
  if (const auto found = event.find("insert_id"); found != event.end() && found->is_string())
    return "i" + found->get<std::string>();
  return "w" + dumped(event);
}

}  // namespace

// The time of construction becomes the session id that `add` puts on its events. The timer is not
// started here, since its flush needs the shared_ptr owner, which does not exist yet during
// construction.
DesktopAmplitude::DesktopAmplitude(QString apiKey, QString host, std::optional<QString> userId,
                                   std::shared_ptr<HttpClient> client)
    : _apiKey(std::move(apiKey)),
      _host(std::move(host)),
      _userId(std::move(userId)),
      _client(std::move(client)),
      _sessionId(nowMilliseconds()),
      _random(QRandomGenerator::securelySeeded()),
      _timer([this] { spawn(flush()); }) {}

DesktopAmplitude::~DesktopAmplitude() = default;

QString DesktopAmplitude::endpoint() const {
  return QStringLiteral("https://") + _host + QStringLiteral("/2/httpapi");
}

void DesktopAmplitude::start() {
  if (_started) return;
  _started = true;
  if (const std::optional<QString> text = Preferences::textValue(queueKey)) {
    const Json stored = parseBoundedJson(*text);
    // The stored queue is taken whole or not at all: one member that is not an object makes it
    // unusable, as `add` and the upload deal in objects.
    if (!stored.is_discarded() && stored.is_array() &&
        std::all_of(stored.begin(), stored.end(), [](const Json& event) { return event.is_object(); })) {
      for (const Json& event : stored)
        _queue.push_back(event);
      // Over the limit, the oldest events go first.
      if (_queue.size() > maxQueued)
        _queue.erase(_queue.begin(), _queue.end() - static_cast<std::ptrdiff_t>(maxQueued));
    }
  }
  _timer.startPeriodic(flushInterval);
  // Sends what an earlier run left behind without waiting for the first timer tick.
  spawn(flush());
}

void DesktopAmplitude::track(const QString& name, const Json& properties) {
  Json event = Json::object();
  event["event_type"] = name.toStdString();
  event["event_properties"] = properties.is_object() ? properties : Json::object();
  add(std::move(event));
}

void DesktopAmplitude::identify(const Json& properties) {
  Json event = Json::object();
  event["event_type"] = "$identify";
  event["user_properties"] = {{"$set", properties.is_object() ? properties : Json::object()}};
  add(std::move(event));
}

void DesktopAmplitude::add(Json event) {
  if (_optedOut) return;
  const qint64 now = nowMilliseconds();
  if (_userId) event["user_id"] = _userId->toStdString();
  // Without a user id, the session id makes a device id that the events of this uploader share; a
  // later uploader gets another.
  event["device_id"] = _userId ? _userId->toStdString() : "windows-" + std::to_string(_sessionId);
  event["time"] = now;
  event["session_id"] = _sessionId;
  // The random part, below 2^30, tells apart events made in the same millisecond: a time of 5000
  // gives "5000000-" and then the random number. `identity` relies on this to remove the right
  // events.
  event["insert_id"] = std::to_string(now * 1000) + "-" + std::to_string(_random.bounded(1u << 30));
  event["app_version"] = AppInfo::version().toStdString();
  event["platform"] = "Windows";
  event["os_name"] = "Windows";
  event["os_version"] = QSysInfo::prettyProductName().toStdString();
  event["language"] = AppInfo::language().toStdString();
  _queue.push_back(std::move(event));
  if (_queue.size() > maxQueued)
    _queue.erase(_queue.begin(), _queue.end() - static_cast<std::ptrdiff_t>(maxQueued));
  // Saved before any upload, so the event is still there at the next start if the process ends
  // first.
  save();
  if (_queue.size() >= flushAt) spawn(flush());
}

void DesktopAmplitude::save() {
  // Before `start` has read the stored queue, a write here would replace those events.
  if (!_started) return;
  if (_queue.empty()) {
    Preferences::remove(queueKey);
    return;
  }
  Json all = Json::array();
  for (const Json& event : _queue)
    all.push_back(event);
  Preferences::setText(queueKey, QString::fromStdString(dumped(all)));
}

void DesktopAmplitude::setOptOut(bool optedOut) {
  _optedOut = optedOut;
  if (!optedOut) return;
  _queue.clear();
  // With the queue now empty, this removes the stored copy too. A flush waiting for its answer
  // then ends at its loop condition.
  save();
}

QCoro::Task<> DesktopAmplitude::flush() {
  // Returning while a flush is in flight loses nothing: its loop looks at the queue again after a
  // batch is done and picks up new events.
  if (_flight.inFlight() || _optedOut || _queue.empty()) co_return;
  const std::shared_ptr<DesktopAmplitude> self = shared_from_this();
  // Named, not a temporary inside the co_await: GCC 12 destroys such temporaries twice.
  auto work = [self] { return self->flushAll(); };
  co_await _flight.join(work);
}

QCoro::Task<> DesktopAmplitude::close() {
  // Stopped first, so no periodic flush begins during or after the closing one.
  _timer.stop();
  const std::shared_ptr<DesktopAmplitude> self = shared_from_this();
  auto work = [self] { return self->flushAll(); };
  // Joins a flush that runs already, so quitting waits for it too, but never longer than this.
  co_await withTimeout(_flight.join(work), closeWait);
}

QCoro::Task<> DesktopAmplitude::flushAll() {
  // Holds the uploader for the whole flush, whoever lets go of it meanwhile.
  const std::shared_ptr<DesktopAmplitude> self = shared_from_this();
  while (!_queue.empty() && !_optedOut) {
    const std::size_t size = std::min(_queue.size(), batchSize);
    Json events = Json::array();
    std::set<std::string> sent;
    for (std::size_t i = 0; i < size; ++i) {
      events.push_back(_queue[i]);
      // Remembered by identity because the queue may change during the wait: `add` can trim its
      // front and an opt-out can clear it, which would make positions wrong.
      sent.insert(identity(_queue[i]));
    }
    Json body = Json::object();
    body["api_key"] = _apiKey.toStdString();
    body["events"] = std::move(events);

    HttpRequest request;
    request.method = HttpRequest::Method::post;
    request.url = endpoint();
    request.headers = {{QStringLiteral("Content-Type"), QStringLiteral("application/json; charset=utf-8")}};
    request.body = QByteArray::fromStdString(dumped(body));
    request.timeout = exchangeTimeout;
    request.maxBodyBytes = answerBodyLimit;
    HttpResult result;
    // An exception from the client is turned into a failed result, so it takes the same way out as
    // a network error.
    try {
      result = co_await _client->send(std::move(request));
    } catch (...) {
      result = HttpResult::failure(exceptionText(std::current_exception()));
    }
    if (!result.ok()) {
      AppLog::quietNote(area, QStringLiteral("upload"), result.error);
      // Ends the loop with the batch still queued, instead of retrying at once; a later flush
      // sends it again.
      break;
    }
    // A 400 counts as dealt with, since the same batch would be refused again and hold up the
    // events behind it.
    if (*result.status != 200 && *result.status != 400) {
      AppLog::quietNote(area, QStringLiteral("upload"), QStringLiteral("HTTP %1").arg(*result.status));
      break;
    }
    std::erase_if(_queue, [&sent](const Json& event) { return sent.contains(identity(event)); });
    save();
    if (*result.status == 400)
      qDebug().noquote() << QStringLiteral("[Analytics] batch refused (400), dropped");
  }
}

}  // namespace zelmor
