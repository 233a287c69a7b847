/*
 * Turns connection attempts and runs into JSON events, keeps them in a preference and uploads them
 * in batches. `attempt` and `run` note the time and spawn `add`, which waits for the network kind,
 * appends the event and calls `_sendIfDue`. That either uploads the oldest events or sets a timer
 * that calls it again. The queue lives in the preferences and is read afresh after a wait, because
 * other calls may have changed it meanwhile. State holds what must outlast a single call: the
 * in-flight flag, the last upload start, the batch limit and the timer.
 */
#include "core/analytics/connection_reports.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include "core/analytics/analytics.h"
#include "core/api/config_api.h"
#include "core/app_info.h"
#include "core/device/device_identity.h"
#include "core/funnel.h"
#include "core/platform/bounded_json.h"
#include "core/platform/preferences.h"
#include "core/random_uuid.h"
#include "core/runtime/tasks.h"
#include "core/vpn/network_kind.h"

namespace zelmor {

namespace {

using Json = ConnectionReports::Json;

const QString queueKey = QStringLiteral("reports.queue");

struct State {
  bool busy = false;
  // None until the first upload starts, so that one is never held back.
  std::optional<Clock::Instant> lastUploadStart;
  // Halved from the size of a batch that got a 413, and back at `maxEvents` once a batch has been
  // dealt with.
  int batchLimit = ConnectionReports::maxEvents;
  std::unique_ptr<ScheduledCall> retry;
  int uploads = 0;
};

State& state() {
  static State instance;
  return instance;
}

std::string utf8(const QString& text) {
  return text.toStdString();
}

// The body bytes as the configuration API sends them: compact, invalid UTF-8 mended.
qsizetype bodySize(const Json& events) {
  const Json body = {{"events", events}};
  return static_cast<qsizetype>(body.dump(-1, ' ', false, Json::error_handler_t::replace).size());
}

// An event's identity: "event_id" when present, else "id"; an event with neither is its own
// identity, so that only that very event is removed after its upload.
std::string identity(const Json& event) {
  // The prefixes "e", "i" and "w" keep the three kinds apart, so an "event_id" and an "id" of
  // equal value do not match each other.
  if (const auto found = event.find("event_id"); found != event.end()) return "e" + found->dump();
  if (const auto found = event.find("id"); found != event.end()) return "i" + found->dump();
  return "w" + event.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Drops by age first, then by count. With the clock at 1000000 s the limit is 913600: an event of
// 913600 goes, one of 913601 stays. Of 105 events left, the first 5 are erased, which are the
// oldest because events are appended at the end.
Json bounded(Json events) {
  const qint64 oldest = Clock::current().now().toSecsSinceEpoch() - ConnectionReports::maxAge.count();
  Json kept = Json::array();
  for (Json& event : events) {
    if (!event.is_object()) continue;
    const auto ts = event.find("ts");
    // A missing or non-numeric "ts" counts as 0 and so falls under the age limit.
    const double seconds = ts == event.end() || !ts->is_number() ? 0.0 : ts->get<double>();
    if (seconds > static_cast<double>(oldest)) kept.push_back(std::move(event));
  }
  if (kept.size() > static_cast<std::size_t>(ConnectionReports::maxEvents))
    kept.erase(kept.begin(), kept.end() - ConnectionReports::maxEvents);
  return kept;
}

// The common members, from the time of the call.
void addCommon(Json& event, const QDateTime& at) {
  event["ts"] = at.toSecsSinceEpoch();
  event["at"] = utf8(at.toUTC().toString(Qt::ISODate));
  event["build"] = utf8(ConnectionReports::buildText());
}

qint64 wholeSeconds(std::chrono::seconds age) {
  // A negative age, possible when the clock was set back, is reported as 0.
  return std::max<qint64>(age.count(), 0);
}

qint64 millisecondsBetween(Clock::Instant start, Clock::Instant end) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count();
}

QString networkName(NetworkKind::Value kind) {
  return kind == NetworkKind::wifi || kind == NetworkKind::cellular ? NetworkKind::name(kind)
                                                                    : QStringLiteral("other");
}

// Stores the event that `build` makes once the network is known, then uploads what is due.
template <typename Build>
QCoro::Task<> add(Build build) {
  // Checked before the wait to avoid needless work; `_sendIfDue` checks again afterwards, as the
  // consent may have been withdrawn in between.
  if (!ConnectionReports::_allowed()) co_return;
  const NetworkKind::Value kind = co_await NetworkKind::current();
  // Nothing suspends between this read and the write below, so two events waiting for the network
  // at once cannot overwrite each other.
  Json queue = ConnectionReports::_readQueue();
  queue.push_back(build(networkName(kind)));
  ConnectionReports::_writeQueue(std::move(queue));
  co_await ConnectionReports::_sendIfDue();
}

// Clears the in-flight flag on every way out of an upload.
struct BusyGuard {
  BusyGuard() { state().busy = true; }
  ~BusyGuard() { state().busy = false; }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;
};

void scheduleSend(Clock::Duration after) {
  state().retry = Clock::current().callAfter(after, [] {
    // Emptied first, because `_sendIfDue` sets a timer only when none is held and may need to set
    // another.
    state().retry.reset();
    spawn(ConnectionReports::_sendIfDue());
  });
}

}  // namespace

QString ConnectionReports::newRunId() {
  return randomUuid().toLower();
}

void ConnectionReports::attempt(const Attempt& attempt) {
  // Both clocks are read here, before the wait for the network, so that wait does not count
  // towards the duration. The lambda copies the attempt because the caller's object may be gone
  // when the event is built.
  const QDateTime at = Clock::current().now();
  const Clock::Instant now = Clock::current().monotonicNow();
  spawn(add([attempt, at, now](const QString& net) { return _attemptEvent(attempt, at, now, net); }));
}

void ConnectionReports::run(const Run& run) {
  const QDateTime at = Clock::current().now();
  const Clock::Instant now = Clock::current().monotonicNow();
  spawn(add([run, at, now](const QString& net) { return _runEvent(run, at, now, net); }));
}

Json ConnectionReports::_attemptEvent(const Attempt& attempt, const QDateTime& at, Clock::Instant now,
                                      const QString& net) {
  static const Server noServer;
  // With no exit given, a default Server is read, so the calls below need no null check.
  const Server& exit = attempt.exit ? *attempt.exit : noServer;
  Json event = Json::object();
  // This id is how the event is found again and removed after its upload.
  event["id"] = utf8(randomUuid());
  event["kind"] = "attempt";
  event["ok"] = !attempt.error.has_value();
  event["server"] = utf8(address(attempt.entry.get(), exit));
  event["transport"] = utf8(transportName(attempt.transport, exit, attempt.entry != nullptr));
  if (attempt.error) event["error"] = utf8(*attempt.error);
  event["ms"] = millisecondsBetween(attempt.startedAt, now);
  event["attempt"] = attempt.number;
  event["net"] = utf8(net);
  event["auto"] = attempt.autoMode;
  addCommon(event, at);
  // Optional facts are left out when unknown instead of being written as null.
  if (attempt.runId) event["run_id"] = utf8(cleanRunId(*attempt.runId));
  if (attempt.stage) event["stage"] = utf8(cleanStage(*attempt.stage));
  if (attempt.listAge) event["list_age_s"] = wholeSeconds(*attempt.listAge);
  return event;
}

Json ConnectionReports::_runEvent(const Run& run, const QDateTime& at, Clock::Instant now,
                                  const QString& net) {
  Json event = Json::object();
  event["id"] = utf8(randomUuid());
  event["kind"] = "run";
  // Success follows from the outcome text alone, unlike an attempt, where it follows from the
  // missing error.
  event["ok"] = run.outcome == QStringLiteral("connected");
  if (run.error) event["error"] = utf8(*run.error);
  event["net"] = utf8(net);
  event["auto"] = run.autoMode;
  addCommon(event, at);
  if (run.runId) event["run_id"] = utf8(cleanRunId(*run.runId));
  if (run.listAge) event["list_age_s"] = wholeSeconds(*run.listAge);
  event["outcome"] = utf8(run.outcome);
  // A run without a start time reports a duration of 0.
  event["duration_ms"] = run.startedAt ? millisecondsBetween(*run.startedAt, now) : 0;
  event["attempts"] = run.attempts;
  Json servers = Json::array();
  for (const QString& server : run.servers.mid(0, maxServers))
    servers.push_back(utf8(server));
  event["servers"] = std::move(servers);
  event["second_pass"] = run.secondPass;
  return event;
}

QString ConnectionReports::address(const Server* entry, const Server& exit) {
  if (!entry) return exit.hostname;
  // An entry "a1" and an exit "b2" give "a1>b2".
  return entry->hostname + QLatin1Char('>') + exit.hostname;
}

QString ConnectionReports::transportName(Transport transport, const Server& exit, bool doubleHop) {
  if (doubleHop) return QStringLiteral("double");
  // The qualified name is needed: inside the class, the plain one finds this three-argument
  // member.
  if (transport != Transport::vless) return zelmor::transportName(transport);
  if (exit.vless && exit.vless->stream && exit.vless->stream->is_object()) {
    const auto network = exit.vless->stream->find("network");
    if (network != exit.vless->stream->end() && *network == "xhttp") return QStringLiteral("vless-xhttp");
  }
  return QStringLiteral("vless");
}

QString ConnectionReports::cleanRunId(const QString& runId) {
  QString clean;
  for (const QChar c : runId)
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-')
      clean += c;
  // Cut after the filtering, so the 40 characters are counted among those kept.
  return clean.left(40);
}

QString ConnectionReports::cleanStage(const QString& stage) {
  QString clean;
  for (const QChar c : stage) {
    const bool kept = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
                      c == u'_' || c == u'.' || c == u'-';
    // Replaced, not dropped, so word borders stay visible: "verify step" becomes "verify_step". A
    // character outside the basic plane is two UTF-16 units and gives two underscores.
    clean += kept ? c : QLatin1Char('_');
  }
  return clean.left(32);
}

QString ConnectionReports::buildText() {
  QString text = AppInfo::version();
  // Version "2.4" and build "118" give "2.4 (118)".
  if (!AppInfo::build().isEmpty()) text += QStringLiteral(" (") + AppInfo::build() + QLatin1Char(')');
  return text.left(24);
}

Json ConnectionReports::_readQueue() {
  const std::optional<QString> stored = Preferences::textValue(queueKey);
  if (!stored) return Json::array();
  Json events = parseBoundedJson(*stored);
  if (events.is_discarded() || !events.is_array()) return Json::array();
  // One event whose "ts" is not a number discards the whole queue, while an event without "ts"
  // costs just itself, in `bounded`.
  for (const Json& event : events)
    if (event.is_object() && event.contains("ts") && !event["ts"].is_number()) return Json::array();
  return bounded(std::move(events));
}

void ConnectionReports::_writeQueue(Json events) {
  // Applying the bounds on writing too means that a 101st event pushes out the oldest.
  const Json kept = bounded(std::move(events));
  if (kept.empty()) {
    Preferences::remove(queueKey);
    return;
  }
  Preferences::setText(queueKey,
                       QString::fromStdString(kept.dump(-1, ' ', false, Json::error_handler_t::replace)));
}

bool ConnectionReports::_allowed() {
  // The order matters: the consent is asked for only once the funnel is loaded.
  return Funnel::isLoaded() && Funnel::consented() && Analytics::allowed();
}

QCoro::Task<> ConnectionReports::_sendIfDue() {
  if (!_allowed()) {
    Preferences::remove(queueKey);
    co_return;
  }
  const Json queue = _readQueue();
  // An event stored during an upload is not forgotten: after a handled answer the upload reads the
  // queue again and goes on with the rest.
  if (queue.empty() || state().busy) co_return;
  // Monotonic time: a wall-clock change can neither stall uploads nor let them crowd.
  const Clock::Instant now = Clock::current().monotonicNow();
  if (state().lastUploadStart) {
    const auto waited = std::chrono::duration_cast<Clock::Duration>(now - *state().lastUploadStart);
    // With the last start 4 s ago, 6 s remain. Further events in that time find the timer set and
    // add none.
    const Clock::Duration wait = std::chrono::duration_cast<Clock::Duration>(spacing) - waited;
    if (wait > Clock::Duration::zero()) {
      if (!state().retry) scheduleSend(wait);
      co_return;
    }
  }

  const std::size_t take = std::min(queue.size(), static_cast<std::size_t>(state().batchLimit));
  Json batch(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(take));
  // Drops about a quarter from the newest end until the body fits: 100, 75, 57, 43 events. At
  // least one goes per round, since 3 / 4 is 0 and would loop forever. A single event is sent
  // whatever its size.
  while (batch.size() > 1 && bodySize(batch) > bodyLimit) {
    const std::size_t drop = std::max<std::size_t>(batch.size() / 4, 1);
    batch.erase(batch.end() - static_cast<std::ptrdiff_t>(drop), batch.end());
  }

  std::optional<ApiAnswer> answer;
  {
    const BusyGuard busy;
    // Set before the wait, so spacing counts from the start and a failed upload holds back the
    // next one as well.
    state().lastUploadStart = now;
    ++state().uploads;
    ConfigApi::HeaderSource sign;
    if (DeviceIdentity::registration())
      sign = [] { return DeviceIdentity::signature(QStringLiteral("POST"), QStringLiteral("report")); };
    Json body = {{"events", batch}};
    answer = co_await ConfigApi::exchange(QStringLiteral("report"), std::move(body), std::move(sign), true);
    if (!answer) co_return;  // every event stays; the next event or connection tries again
    // A 413 for a single event goes on below and removes it, as it cannot be split further and
    // would block the queue.
    if (answer->status == 413 && batch.size() > 1) {
      // Half of what was really sent, not of the limit: a batch trimmed to 57 gives 28.
      state().batchLimit = std::max(static_cast<int>(batch.size()) / 2, 1);
      // The delay of zero only leaves this upload first; the next call still keeps the spacing.
      // After a 413 that came 2 s in, it sets a timer for the other 8 s.
      scheduleSend(Clock::Duration::zero());
      co_return;
    }
    state().batchLimit = maxEvents;
    std::set<std::string> sent;
    for (const Json& event : batch)
      sent.insert(identity(event));
    Json rest = Json::array();
    // Matched by identity, not by position: events may have been added, or have aged out, while
    // the upload was waiting.
    for (Json& event : _readQueue())
      if (!sent.contains(identity(event))) rest.push_back(std::move(event));
    _writeQueue(rest);
    if (rest.empty()) co_return;
  }
  // After the flag is clear, or this call would find the upload still in flight and stop.
  spawn(_sendIfDue());
}

bool ConnectionReports::_draining() {
  return state().busy || state().retry != nullptr;
}

int ConnectionReports::_uploadsStarted() {
  return state().uploads;
}

int ConnectionReports::batchLimitForTesting() {
  return state().batchLimit;
}

// Also sets the upload count back to 0. The queue stored in the preferences stays.
void ConnectionReports::resetForTesting() {
  state() = State{};
}

}  // namespace zelmor
