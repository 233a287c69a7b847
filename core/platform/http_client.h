#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

namespace zelmor {

// Header names and values in the order they go on the wire.
using HttpHeaders = std::vector<std::pair<QString, QString>>;

struct HttpRequest {
  enum class Method { get, post };

  Method method = Method::get;
  QString url;
  HttpHeaders headers;
  QByteArray body;  // sent with a POST
  // Bounds the whole exchange, from sending to the last byte of the answer's body.
  std::chrono::milliseconds timeout{10'000};
};

// What came back: a status with the complete body, or the text of the error that ended the
// exchange (connection, name, TLS, time-out, an answer cut short).
struct HttpResult {
  std::optional<int> status;
  QByteArray body;
  QString error;

  static HttpResult answer(int status, QByteArray body) { return {status, std::move(body), {}}; }
  static HttpResult failure(QString error) { return {std::nullopt, {}, std::move(error)}; }
  bool ok() const { return status.has_value(); }
};

// One HTTP client for the app's outside calls. Redirects are not followed (a 3xx is an answer
// like any other) and no proxy of its own is set. `send` never throws for network reasons.
class HttpClient {
public:
  virtual ~HttpClient() = default;
  virtual QCoro::Task<HttpResult> send(HttpRequest request) = 0;

  // The error text of an exchange that ran past its bound.
  static QString timeoutError(std::chrono::milliseconds timeout) {
    return QStringLiteral("timed out after %1 ms").arg(timeout.count());
  }
};

}  // namespace zelmor
