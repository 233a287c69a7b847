#pragma once

#include <QString>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/platform/http_client.h"
#include "core/runtime/clock.h"

namespace zelmor::testing {

// An HTTP client on virtual time: each request gets the reply scripted for its base, after the
// scripted delay on the current clock, or the time-out error when the delay reaches the request's
// bound. It records every request with the time it was sent.
//
// A streamed GET is sent at once; its headers come `after` (a reply that never answers, or comes
// too late, runs into the headers limit), then the body in pieces of `chunkSize` bytes (0: one
// piece), the first at once and each next `chunkEvery` later, each limit of the request applied on
// the way. A scripted error with a status ends the body after its last piece.
class FakeHttpClient : public HttpClient {
public:
  struct Reply {
    std::chrono::milliseconds after{0};
    std::optional<int> status;  // neither status nor error: the server never answers
    QByteArray body;
    QString error;
    qsizetype chunkSize = 0;
    std::chrono::milliseconds chunkEvery{0};
  };
  static Reply answer(int status, QByteArray body = {}, std::chrono::milliseconds after = {}) {
    return {after, status, std::move(body), {}};
  }
  static Reply failure(QString error, std::chrono::milliseconds after = {}) {
    return {after, std::nullopt, {}, std::move(error)};
  }
  static Reply hang() { return {}; }
  // A body handed over `chunkSize` bytes at a time, `every` apart.
  static Reply chunked(int status, QByteArray body, qsizetype chunkSize, std::chrono::milliseconds every,
                       std::chrono::milliseconds after = {}) {
    return {after, status, std::move(body), {}, chunkSize, every};
  }

  struct Sent {
    HttpRequest request;           // a streamed GET's address and headers too
    std::chrono::milliseconds at;  // on the clock's monotonic time
    std::optional<HttpStreamRequest> streamed;
  };

  // Requests to `base` get these replies in turn, the last one repeating; where two scripted bases
  // hold an address, the longer one answers. An address without a script is refused at once.
  void script(const QString& base, std::vector<Reply> replies);
  // The Content-Length that the headers of streamed GETs to `base` declare (none by default).
  void declareContentLength(const QString& base, qint64 length) { _lengths[base] = length; }

  // A client of its own that sends through this fake, for code that makes a client per call and
  // destroys it after; the fake must outlive it.
  std::unique_ptr<HttpClient> lease();
  // Leased clients not yet destroyed.
  int openLeases() const { return _openLeases; }

  const std::vector<Sent>& sent() const { return _sent; }
  std::vector<QString> sentUrls() const;
  // The value of the header `name` on request `index`, if it was there.
  std::optional<QString> header(std::size_t index, const QString& name) const;

  QCoro::Task<HttpResult> send(HttpRequest request) override;
  QCoro::Task<HttpStreamResult> streamGet(HttpStreamRequest request, HttpChunkHandler onChunk) override;

  static constexpr const char* refused = "Connection refused";

private:
  Reply next(const QString& url);
  std::optional<qint64> declaredLength(const QString& url) const;

  std::map<QString, std::vector<Reply>> _scripts;
  std::map<QString, std::size_t> _used;
  std::map<QString, qint64> _lengths;
  std::vector<Sent> _sent;
  int _openLeases = 0;
};

}  // namespace zelmor::testing
