#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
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

// A GET whose body is handed over chunk by chunk as it arrives. Each phase has its own limit on the
// current clock: connecting and sending the request, then waiting for the answer's headers, then
// the body (as a whole, and optionally between two chunks, counted from the headers to the first).
// Called once, when the answer's headers have come: its status and its declared Content-Length.
using HttpHeadersHandler = std::function<void(int status, std::optional<qint64> contentLength)>;

struct HttpStreamRequest {
  QString url;
  HttpHeaders headers;
  std::chrono::milliseconds sendTimeout{10'000};
  std::chrono::milliseconds headersTimeout{10'000};
  std::chrono::milliseconds bodyTimeout{10'000};
  std::optional<std::chrono::milliseconds> chunkTimeout;
  HttpHeadersHandler onHeaders;  // optional
};

// Takes one chunk of the body as it came off the wire (not decoded); false stops the exchange at
// once, reading nothing more.
using HttpChunkHandler = std::function<bool(const QByteArray& chunk)>;

// How a streamed GET ended: the status once the headers came, and the text of the error that
// ended it early (null when the body ended or the handler stopped it).
struct HttpStreamResult {
  std::optional<int> status;
  QString error;
  bool stopped = false;  // the handler asked to stop

  bool ok() const { return error.isNull(); }
};

// The phase of a streamed GET that ran past its limit.
enum class HttpStreamPhase { sending, headers, body, chunk };

// One HTTP client for the app's outside calls. Redirects are not followed (a 3xx is an answer
// like any other) and no proxy of its own is set. A header name or value holding CR, LF or NUL
// is never sent: the exchange fails before it starts. `send` never throws for network reasons.
class HttpClient {
public:
  virtual ~HttpClient() = default;
  virtual QCoro::Task<HttpResult> send(HttpRequest request) = 0;
  // The handler runs on the event loop between the client's own steps; it may not destroy the
  // client. Offers no compression unless the request's headers name an "Accept-Encoding".
  virtual QCoro::Task<HttpStreamResult> streamGet(HttpStreamRequest request, HttpChunkHandler onChunk) = 0;

  // The error text of an exchange that ran past its bound.
  static QString timeoutError(std::chrono::milliseconds timeout) {
    return QStringLiteral("timed out after %1 ms").arg(timeout.count());
  }
  // The error text of a streamed GET whose phase ran past its limit.
  static QString streamTimeoutError(HttpStreamPhase phase, std::chrono::milliseconds limit) {
    const char* what = phase == HttpStreamPhase::sending   ? "the request was not sent within %1 ms"
                       : phase == HttpStreamPhase::headers ? "no answer headers within %1 ms"
                       : phase == HttpStreamPhase::body    ? "the body was not read within %1 ms"
                                                           : "no body data for %1 ms";
    return QString::fromLatin1(what).arg(limit.count());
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
