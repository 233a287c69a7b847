#pragma once

#include <QString>
#include <chrono>
#include <map>
#include <optional>
#include <vector>

#include "core/platform/http_client.h"
#include "core/runtime/clock.h"

namespace zelmor::testing {

// An HTTP client on virtual time: each request gets the reply scripted for its base, after the
// scripted delay on the current clock, or the time-out error when the delay reaches the request's
// bound. It records every request with the time it was sent.
class FakeHttpClient : public HttpClient {
public:
  struct Reply {
    std::chrono::milliseconds after{0};
    std::optional<int> status;  // neither status nor error: the server never answers
    QByteArray body;
    QString error;
  };
  static Reply answer(int status, QByteArray body = {}, std::chrono::milliseconds after = {}) {
    return {after, status, std::move(body), {}};
  }
  static Reply failure(QString error, std::chrono::milliseconds after = {}) {
    return {after, std::nullopt, {}, std::move(error)};
  }
  static Reply hang() { return {}; }

  struct Sent {
    HttpRequest request;
    std::chrono::milliseconds at;  // on the clock's monotonic time
  };

  // Requests to `base` get these replies in turn, the last one repeating. A base without a
  // script refuses the connection at once.
  void script(const QString& base, std::vector<Reply> replies);

  const std::vector<Sent>& sent() const { return _sent; }
  std::vector<QString> sentUrls() const;
  // The value of the header `name` on request `index`, if it was there.
  std::optional<QString> header(std::size_t index, const QString& name) const;

  QCoro::Task<HttpResult> send(HttpRequest request) override;

  static constexpr const char* refused = "Connection refused";

private:
  Reply next(const QString& url);

  std::map<QString, std::vector<Reply>> _scripts;
  std::map<QString, std::size_t> _used;
  std::vector<Sent> _sent;
};

}  // namespace zelmor::testing
