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
  // The longest answer body taken (after any decompression); a longer one ends the exchange as a
  // failure, read no further.
  qint64 maxBodyBytes = 256 * 1024;
};

// What came back: a status with the complete body, or the text of the error that ended the
// exchange (connection, name, TLS, time-out, an answer cut short, too long or that does not
// decompress, a header that cannot be sent).
struct HttpResult {
  std::optional<int> status;
  QByteArray body;
  QString error;

  static HttpResult answer(int status, QByteArray body) { return {status, std::move(body), {}}; }
  static HttpResult failure(QString error) { return {std::nullopt, {}, std::move(error)}; }
  bool ok() const { return status.has_value(); }
};

// One HTTP client for the app's outside calls. Redirects are not followed (a 3xx is an answer
// like any other) and no proxy of its own is set. A header name or value holding CR, LF or NUL
// is never sent: the exchange fails before it starts. `send` never throws for network reasons.
class HttpClient {
public:
  virtual ~HttpClient() = default;
  virtual QCoro::Task<HttpResult> send(HttpRequest request) = 0;

  // The error text of an exchange that ran past its bound.
  static QString timeoutError(std::chrono::milliseconds timeout) {
    return QStringLiteral("timed out after %1 ms").arg(timeout.count());
  }
  // The error text of an answer body longer than the request's bound.
  static QString tooLargeError(qint64 maxBodyBytes) {
    return QStringLiteral("answer larger than %1 bytes").arg(maxBodyBytes);
  }
  // The error text for headers of which one holds CR, LF or NUL (naming it); null when all of
  // them can go on the wire as they are.
  static QString unsafeHeaderError(const HttpHeaders& headers) {
    const auto unsafe = [](const QString& text) {
      return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) ||
             text.contains(QChar(u'\0'));
    };
    for (const auto& [name, value] : headers) {
      if (unsafe(name)) return QStringLiteral("a header name holds CR, LF or NUL");
      if (unsafe(value)) return QStringLiteral("the header %1 holds CR, LF or NUL").arg(name);
    }
    return {};
  }
};

}  // namespace zelmor
