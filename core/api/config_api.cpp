/*
 * Sends GET and POST requests to a list of interchangeable base addresses and falls over from one
 * to the next. A GET runs as a race: `_race` fills a shared `Race`, `startNext` launches one
 * `ConfigApiRace::attempt` per base, and each attempt either completes the shared slot or asks
 * `startNext` for another base. A POST goes through `_request` instead, strictly one base at a
 * time, and `exchange` and `send` differ in which statuses end their loop. Both kinds share the
 * installed HTTP client and the remembered base, which `_ordered` puts first in the next call.
 */
#include "core/api/config_api.h"

#include <QCoreApplication>
#include <QUrl>
#include <exception>

#include "core/app_config.h"
#include "core/app_info.h"
#include "core/app_log.h"
#include "core/platform/bounded_json.h"
#include "core/platform/preferences.h"
#include "core/platform/qt_http_client.h"
#include "core/runtime/completion.h"
#include "core/runtime/exception_text.h"
#include "core/runtime/tasks.h"

namespace zelmor {

namespace {

// Holds the base's exact text, so an entry that no longer matches a configured base has no effect
// in `_ordered`.
const QString lastWorkingKey = QStringLiteral("api.lastWorking");
const QString logTag = QStringLiteral("api");

// The one place the client is kept: `client()` fills it on first use, while `dropClient` and the
// testing hooks empty or replace it through the returned reference.
std::shared_ptr<HttpClient>& installedClient() {
  static std::shared_ptr<HttpClient> client;
  return client;
}

// The Qt client lives no longer than the application object it works under.
void dropClient() {
  installedClient().reset();
}

std::shared_ptr<HttpClient> makeQtClient() {
  QtHttpClient::Options options;
  const QString caFile = AppConfig::apiCaCertificates();
  if (!caFile.isEmpty()) {
    options.extraCaCertificates = QtHttpClient::certificatesFromFile(caFile);
    // A file that yields no certificate is only logged; the client is still made, without extra
    // authorities.
    if (options.extraCaCertificates.isEmpty())
      AppLog::quietFailure(QStringLiteral("ConfigApi"), QStringLiteral("reading ") + caFile,
                           QStringLiteral("no certificates"));
  }
  // The client can be made again after a reset, so the flag keeps the routine from being added
  // twice. It stays false while there is no application object, and a later creation then tries
  // again.
  static bool dropsWithTheApplication = false;
  if (!dropsWithTheApplication && QCoreApplication::instance()) {
    qAddPostRoutine(dropClient);
    dropsWithTheApplication = true;
  }
  return std::make_shared<QtHttpClient>(std::move(options));
}

// Returns a shared copy, so a call in flight keeps its client even if the installed one is
// replaced meanwhile.
std::shared_ptr<HttpClient> client() {
  std::shared_ptr<HttpClient>& installed = installedClient();
  if (!installed) installed = makeQtClient();
  return installed;
}

// One staggered `get`: the bases left to start, the attempts in flight and the slot that the first
// accepted answer (or, at the end, null) completes.
struct Race {
  QStringList bases;
  QString path;
  ConfigApi::HeaderSource headers;
  ConfigApi::Acceptance accept;
  qint64 maxBodyBytes = ConfigApi::answerBodyLimit;
  std::shared_ptr<HttpClient> client;
  // Index in `bases` of the next one to start; equal to their count once each has had its turn.
  qsizetype next = 0;
  // Attempts started and not yet ended. The race may end with null only when this is zero and no
  // base is left.
  int inFlight = 0;
  std::unique_ptr<ScheduledCall> stagger;
  // The accepted body with its base.
  using Accepted = std::optional<std::pair<QByteArray, QString>>;
  std::shared_ptr<Completion<Accepted>> slot = Completion<Accepted>::make();
};

void startNext(const std::shared_ptr<Race>& race);

}  // namespace

// One attempt of a race; a friend of ConfigApi for its headers, log lines and memory.
struct ConfigApiRace {
  static QCoro::Task<> attempt(std::shared_ptr<Race> race, QString base);
};

namespace {

// Called at the start of a race, by the stagger timer and after each failed or refused answer.
// Once the bases run out, a call does nothing while attempts are still in flight; the last of them
// to fail calls again, finds `inFlight` at zero and completes the slot with null.
void startNext(const std::shared_ptr<Race>& race) {
  if (race->slot->isDone()) return;
  if (race->next >= race->bases.size()) {
    if (race->inFlight == 0) race->slot->complete(std::nullopt);
    return;
  }
  const QString base = race->bases[race->next++];
  ++race->inFlight;
  // The new timer replaces the pending one, so the delay counts from the latest start: if the
  // first base fails after 300 ms, the second starts then and the third is due by timer at 2800
  // ms. The race owns the timer, so the callback holds it weakly; a strong pointer would be a
  // cycle.
  race->stagger = Clock::current().callAfter(ConfigApi::staggerDelay, [weak = std::weak_ptr(race)] {
    if (const auto alive = weak.lock()) startNext(alive);
  });
  // Comes last because the attempt may run, and even end, before `spawn` returns: the count and
  // the timer it changes must already be set.
  spawn(ConfigApiRace::attempt(race, base));
}

}  // namespace

// Takes its arguments by value, as the coroutine outlives the `startNext` call that spawned it.
// Its share in the race also lets a late attempt finish and log after `_race` has returned.
QCoro::Task<> ConfigApiRace::attempt(std::shared_ptr<Race> race, QString base) {
  const Clock::Instant started = Clock::current().monotonicNow();
  HttpRequest request;
  request.url = base + QLatin1Char('/') + race->path;
  request.timeout = ConfigApi::getTimeout;
  request.maxBodyBytes = race->maxBodyBytes;
  HttpResult result;
  // The header source is called inside the try too. An exception escaping here would skip the
  // decrement below, and the count could then never reach zero to end the race with null.
  try {
    request.headers = ConfigApi::_withExtra(ConfigApi::_headers(), race->headers);
    result = co_await race->client->send(std::move(request));
  } catch (...) {
    result = HttpResult::failure(exceptionText(std::current_exception()));
  }
  // Must precede `startNext`, which tests the count for zero.
  --race->inFlight;
  // Read after the await, since another attempt may have completed the slot in the meantime.
  const bool late = race->slot->isDone();
  if (!result.ok()) {
    ConfigApi::_log(QStringLiteral("GET"), base, race->path, QStringLiteral("FAILED ") + result.error,
                    started);
    if (!late) startNext(race);
    co_return;
  }
  ConfigApi::_log(QStringLiteral("GET"), base, race->path,
                  QString::number(*result.status) + (late ? QStringLiteral(" (late)") : QString()), started);
  // A late answer is neither checked nor remembered, so it cannot replace the winner's base or the
  // object that `getSecurable` has stored.
  if (late) co_return;
  // A 200 that is not the answer asked for (a block page, say) must not pin this base.
  if (*result.status == 200 && (!race->accept || race->accept(result.body))) {
    race->stagger.reset();
    ConfigApi::_remember(base);
    race->slot->complete(std::make_pair(std::move(result.body), base));
    co_return;
  }
  startNext(race);
}

QStringList ConfigApi::bases() {
  return AppConfig::apiBases();
}

QString ConfigApi::accessToken() {
  return AppConfig::accessToken();
}

bool ConfigApi::isHttpsBase(const QString& base) {
  return base.startsWith(QStringLiteral("https://"));
}

// Moves the remembered base rather than adding it: with bases A, B, C and C remembered, the order
// is C, A, B.
QStringList ConfigApi::_ordered() {
  QStringList order = bases();
  const std::optional<QString> last = Preferences::textValue(lastWorkingKey);
  if (last && order.contains(*last)) {
    order.removeOne(*last);
    order.prepend(*last);
  }
  return order;
}

HttpHeaders ConfigApi::_headers(bool json) {
  HttpHeaders headers{
      {QStringLiteral("Authorization"), accessToken()},
      {QStringLiteral("X-App-Version"), AppInfo::version()},
      {QStringLiteral("X-Platform"), AppConfig::peerPlatform()},
      {QStringLiteral("X-App-Build"), AppInfo::build()},
  };
  if (json) headers.emplace_back(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
  return headers;
}

// Names are compared without regard to case, as HTTP does, so an extra "authorization" removes
// "Authorization" and is appended at the end. If `extra` repeats a name, its last entry stays. The
// erase has to come before the move, which gives `name` away.
HttpHeaders ConfigApi::_withExtra(HttpHeaders headers, const HeaderSource& extra) {
  if (!extra) return headers;
  for (auto& [name, value] : extra()) {
    std::erase_if(headers, [&name](const auto& header) {
      return header.first.compare(name, Qt::CaseInsensitive) == 0;
    });
    headers.emplace_back(std::move(name), std::move(value));
  }
  return headers;
}

// Keeps query text out of the path shown in log lines and lets `_bodyLimit` match a path whatever
// its query: "app/config?a=1" becomes "app/config".
QString ConfigApi::_plain(const QString& path) {
  const qsizetype query = path.indexOf(QLatin1Char('?'));
  return query < 0 ? path : path.left(query);
}

// Shows the host without scheme or port, or the base as written when no host can be read from it.
// The texts are filled in by a single `arg` call, so a "%1" inside a path or an error is not taken
// for a placeholder.
QString ConfigApi::_logLine(const QString& method, const QString& base, const QString& path,
                            const QString& outcome, std::chrono::milliseconds elapsed) {
  const QUrl url(base, QUrl::StrictMode);
  const QString host = url.isValid() && !url.host().isEmpty() ? url.host() : base;
  return QStringLiteral("%1 %2 /%3: %4 in %5 ms")
      .arg(method, host, _plain(path), outcome, QString::number(elapsed.count()));
}

void ConfigApi::_log(const QString& method, const QString& base, const QString& path, const QString& outcome,
                     Clock::Instant started) {
  AppLog::log(logTag, _logLine(method, base, path, outcome, elapsedSince(started)));
}

qint64 ConfigApi::_bodyLimit(const QString& path) {
  const QString plain = _plain(path);
  if (plain == QStringLiteral("config/list") || plain == QStringLiteral("app/config")) return listBodyLimit;
  return answerBodyLimit;
}

// A valid JSON array, number or null at the top level also gives null.
std::optional<nlohmann::ordered_json> ConfigApi::answerObject(const QByteArray& body) {
  // The parser rejects malformed UTF-8 inside strings, and any byte outside them that is not JSON.
  nlohmann::ordered_json value = parseBoundedJson(body);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

void ConfigApi::_remember(const QString& base) {
  Preferences::setText(lastWorkingKey, base);
}

// One POST to one base, logged by the caller. `extra` is evaluated anew for each base, and
// anything thrown by it or by the client comes back as a failed result, so the caller's loop can
// go on.
QCoro::Task<HttpResult> ConfigApi::_request(QString base, QString path, QByteArray body, HeaderSource extra,
                                            std::chrono::milliseconds timeout) {
  const std::shared_ptr<HttpClient> http = client();
  HttpRequest request;
  request.method = HttpRequest::Method::post;
  request.url = base + QLatin1Char('/') + path;
  request.body = std::move(body);
  request.timeout = timeout;
  request.maxBodyBytes = _bodyLimit(path);
  try {
    request.headers = _withExtra(_headers(true), extra);
    co_return co_await http->send(std::move(request));
  } catch (...) {
    co_return HttpResult::failure(exceptionText(std::current_exception()));
  }
}

namespace {

QByteArray jsonBytes(const nlohmann::ordered_json& body) {
  // Texts that are not valid UTF-8 are mended rather than thrown on: a call never throws for them.
  return QByteArray::fromStdString(
      body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

}  // namespace

QCoro::Task<std::optional<std::pair<QByteArray, QString>>> ConfigApi::_race(
    QString path, HeaderSource headers, Acceptance accept, qint64 maxBodyBytes, bool httpsOnly) {
  auto race = std::make_shared<Race>();
  race->bases = _ordered();
  if (httpsOnly) race->bases.removeIf([](const QString& base) { return !isHttpsBase(base); });
  race->path = path;
  race->headers = std::move(headers);
  race->accept = std::move(accept);
  race->maxBodyBytes = maxBodyBytes;
  race->client = client();
  // With no base left after the filter, this completes the slot with null before the wait begins.
  startNext(race);
  Race::Accepted accepted = co_await wait(race->slot);
  // After a null end the last base's timer may still be pending.
  race->stagger.reset();
  if (!accepted)
    AppLog::log(logTag, QStringLiteral("GET %1: NO ADDRESS ANSWERED (%2 tried)")
                            .arg(_plain(path), QString::number(race->bases.size())));
  co_return accepted;
}

QCoro::Task<std::optional<QByteArray>> ConfigApi::get(QString path, HeaderSource headers, Acceptance accept,
                                                      std::optional<qint64> maxBodyBytes) {
  // Computed before the call because `path` is moved in its argument list.
  const qint64 bound = maxBodyBytes.value_or(_bodyLimit(path));
  std::optional<std::pair<QByteArray, QString>> accepted =
      co_await _race(std::move(path), std::move(headers), std::move(accept), bound, false);
  if (!accepted) co_return std::nullopt;
  co_return std::move(accepted->first);
}

QCoro::Task<std::optional<nlohmann::ordered_json>> ConfigApi::getJson(QString path, HeaderSource headers) {
  std::optional<ApiObject> answer = co_await getSecurable(std::move(path), std::move(headers));
  if (!answer) co_return std::nullopt;
  co_return std::move(answer->object);
}

QCoro::Task<std::optional<ApiObject>> ConfigApi::getSecurable(QString path, HeaderSource headers,
                                                              bool httpsOnly) {
  // The check parses the body; only the accepted answer's value is kept, as it completes the race.
  auto parsed = std::make_shared<std::optional<nlohmann::ordered_json>>();
  // A named check, not a temporary inside the co_await: GCC 12 destroys such temporaries twice.
  Acceptance accept = [parsed](const QByteArray& bytes) {
    *parsed = answerObject(bytes);
    return parsed->has_value();
  };
  const qint64 bound = _bodyLimit(path);
  const std::optional<std::pair<QByteArray, QString>> accepted =
      co_await _race(std::move(path), std::move(headers), std::move(accept), bound, httpsOnly);
  if (!accepted) co_return std::nullopt;
  // `parsed` holds the winner's object: a refused body leaves it empty, the next accepted one
  // fills it, and no check runs once the slot is done.
  co_return ApiObject{std::move(**parsed), isHttpsBase(accepted->second)};
}

QCoro::Task<std::optional<ApiAnswer>> ConfigApi::exchange(QString path, nlohmann::ordered_json body,
                                                          HeaderSource sign, bool moveOnFrom404) {
  const QByteArray bytes = jsonBytes(body);
  for (const QString& base : _ordered()) {
    const Clock::Instant started = Clock::current().monotonicNow();
    const HttpResult result = co_await _request(base, path, bytes, sign, postTimeout);
    if (!result.ok()) {
      _log(QStringLiteral("POST"), base, path, QStringLiteral("FAILED ") + result.error, started);
      continue;
    }
    const int status = *result.status;
    _log(QStringLiteral("POST"), base, path, QString::number(status), started);
    // A 5xx moves on, while a 403, say, is returned to the caller with its status.
    if (status >= 500) continue;
    nlohmann::ordered_json answer = answerObject(result.body).value_or(nlohmann::ordered_json::object());
    // A body that is no JSON object became an empty one above, so a 404 with an HTML page has no
    // "error" and moves on. A 404 with "error" is returned unless `moveOnFrom404` is set.
    if (status == 404 && (moveOnFrom404 || !answer.contains("error"))) continue;
    _remember(base);
    co_return ApiAnswer{status, std::move(answer)};
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> ConfigApi::send(QString path, nlohmann::ordered_json body,
                                                       HeaderSource sign, std::chrono::milliseconds timeout) {
  const QByteArray bytes = jsonBytes(body);
  for (const QString& base : _ordered()) {
    const Clock::Instant started = Clock::current().monotonicNow();
    HttpResult result = co_await _request(base, path, bytes, sign, timeout);
    if (!result.ok()) {
      _log(QStringLiteral("POST"), base, path, QStringLiteral("FAILED ") + result.error, started);
      continue;
    }
    const int status = *result.status;
    _log(QStringLiteral("POST"), base, path, QString::number(status), started);
    // Unlike `exchange`, only a 2xx makes the base the remembered one.
    if (status >= 200 && status <= 299) {
      _remember(base);
      co_return std::move(result.body);
    }
    // Other statuses, such as 400 or 403, end the call without trying the remaining bases.
    if (status == 404 || status >= 500) continue;
    co_return std::nullopt;
  }
  co_return std::nullopt;
}

void ConfigApi::setClientForTesting(std::shared_ptr<HttpClient> client) {
  installedClient() = std::move(client);
}

// Drops only the client; the remembered base stays in the preferences.
void ConfigApi::resetForTesting() {
  installedClient().reset();
}

}  // namespace zelmor
