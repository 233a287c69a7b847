#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/platform/http_client.h"
#include "core/runtime/clock.h"

namespace zelmor {

// A real answer of `ConfigApi::exchange`: its status and its JSON object (empty when the body
// was not one).
struct ApiAnswer {
  int status = 0;
  nlohmann::ordered_json answer = nlohmann::ordered_json::object();
};

// The accepted answer of `ConfigApi::getSecurable` and whether its base was an https:// one.
struct ApiObject {
  nlohmann::ordered_json object;
  bool overHttps = false;
};

// The client of the maker's configuration API, reachable under five base addresses. Every call
// fails over from one base to the next, and the base that last gave an accepted answer
// ("api.lastWorking") is tried first. No call throws for network reasons: each ends with a
// result or null and leaves one "api" log line per attempt. Event-loop thread only; several
// calls may run at once.
//
// Callers inside a coroutine: pass a capturing lambda as a named variable, never written inside
// the co_await expression; GCC 12 destroys a closure temporary there twice (a use after free).
class ConfigApi {
public:
  // Extra headers of one attempt, evaluated right before that attempt is sent; an entry replaces a
  // common header of the same name.
  using HeaderSource = std::function<HttpHeaders()>;
  // Whether a 200 body is the answer asked for.
  using Acceptance = std::function<bool(const QByteArray& body)>;

  static constexpr std::chrono::milliseconds staggerDelay{2500};
  static constexpr std::chrono::milliseconds getTimeout{5000};
  static constexpr std::chrono::milliseconds postTimeout{10'000};
  // The longest answer body taken from a base; a longer one is a failed attempt, read no further.
  static constexpr qint64 listBodyLimit = 8 << 20;      // the server list, the remote configuration
  static constexpr qint64 imageBodyLimit = 1 << 20;     // a flag image
  static constexpr qint64 answerBodyLimit = 256 << 10;  // any other answer

  // A GET that races the bases, staggered: each further base starts when the one before it fails
  // or answers other than an accepted 200, or `staggerDelay` after the latest start. The body of
  // the first accepted 200, or null. By default every 200 is accepted. A body is bounded by
  // `maxBodyBytes`, by default the bound of its path (`_bodyLimit`); a flag image passes
  // `imageBodyLimit`.
  static QCoro::Task<std::optional<QByteArray>> get(QString path, HeaderSource headers = {},
                                                    Acceptance accept = {},
                                                    std::optional<qint64> maxBodyBytes = std::nullopt);
  // `get` accepting only a body that is strict UTF-8 JSON holding an object; that object.
  static QCoro::Task<std::optional<nlohmann::ordered_json>> getJson(QString path, HeaderSource headers = {});
  // `getJson` that also tells whether the accepted answer came from an https:// base; with
  // `httpsOnly` the plain bases are not tried at all.
  static QCoro::Task<std::optional<ApiObject>> getSecurable(QString path, HeaderSource headers = {},
                                                            bool httpsOnly = false);
  // A POST tried on one base after another: the first answer that is not 5xx (nor a 404 without
  // "error", nor any 404 when `moveOnFrom404`).
  static QCoro::Task<std::optional<ApiAnswer>> exchange(QString path, nlohmann::ordered_json body,
                                                        HeaderSource sign = {}, bool moveOnFrom404 = false);
  // A POST tried on one base after another: the body of the first 2xx; 404 and 5xx move on, any
  // other status ends the call with null.
  static QCoro::Task<std::optional<QByteArray>> send(QString path, nlohmann::ordered_json body,
                                                     HeaderSource sign = {},
                                                     std::chrono::milliseconds timeout = postTimeout);

  // The object that an answer body holds: strict UTF-8 JSON holding an object and nested no deeper
  // than `maxJsonDepth`, else null.
  static std::optional<nlohmann::ordered_json> answerObject(const QByteArray& body);

  static QStringList bases();
  // A secret: never logged.
  static QString accessToken();

  // The bases in the order to try: "api.lastWorking" first when it is exactly one of them.
  static QStringList _ordered();
  // Whether a base is reached over TLS: its text starts with the scheme written "https://".
  static bool isHttpsBase(const QString& base);
  // The headers of every request, in order; `json` adds "Content-Type".
  static HttpHeaders _headers(bool json = false);
  // The path up to its first "?".
  static QString _plain(const QString& path);
  // "<method> <host> /<path>: <outcome> in <ms> ms".
  static QString _logLine(const QString& method, const QString& base, const QString& path,
                          const QString& outcome, std::chrono::milliseconds elapsed);
  // The bound of an answer body of `path`: `listBodyLimit` for "config/list" and "app/config",
  // else `answerBodyLimit`.
  static qint64 _bodyLimit(const QString& path);

  // Replaces the HTTP client (nullptr: the Qt client again, made at next use).
  static void setClientForTesting(std::shared_ptr<HttpClient> client);
  static void resetForTesting();

private:
  friend struct ConfigApiRace;
  static void _remember(const QString& base);
  static void _log(const QString& method, const QString& base, const QString& path, const QString& outcome,
                   Clock::Instant started);
  static HttpHeaders _withExtra(HttpHeaders headers, const HeaderSource& extra);
  // The accepted body and the base it came from.
  static QCoro::Task<std::optional<std::pair<QByteArray, QString>>> _race(QString path, HeaderSource headers,
                                                                          Acceptance accept,
                                                                          qint64 maxBodyBytes,
                                                                          bool httpsOnly);
  static QCoro::Task<HttpResult> _request(QString base, QString path, QByteArray body, HeaderSource extra,
                                          std::chrono::milliseconds timeout);
};

}  // namespace zelmor
