#include "tests/core/api/fake_http_client.h"

#include "core/runtime/completion.h"

namespace zelmor::testing {

void FakeHttpClient::script(const QString& base, std::vector<Reply> replies) {
  _scripts[base] = std::move(replies);
  _used[base] = 0;
}

std::vector<QString> FakeHttpClient::sentUrls() const {
  std::vector<QString> urls;
  for (const Sent& sent : _sent)
    urls.push_back(sent.request.url);
  return urls;
}

std::optional<QString> FakeHttpClient::header(std::size_t index, const QString& name) const {
  for (const auto& [key, value] : _sent.at(index).request.headers)
    if (key == name) return value;
  return std::nullopt;
}

FakeHttpClient::Reply FakeHttpClient::next(const QString& url) {
  for (auto& [base, replies] : _scripts) {
    if (replies.empty() || !url.startsWith(base + QLatin1Char('/'))) continue;
    std::size_t& used = _used[base];
    const Reply reply = replies[std::min(used, replies.size() - 1)];
    ++used;
    return reply;
  }
  return failure(QString::fromLatin1(refused));
}

QCoro::Task<HttpResult> FakeHttpClient::send(HttpRequest request) {
  const auto at = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::current().monotonicNow() -
                                                                        Clock::Instant{});
  const Reply reply = next(request.url);
  const std::chrono::milliseconds timeout = request.timeout;
  _sent.push_back({std::move(request), at});

  const bool answers = reply.status.has_value() || !reply.error.isNull();
  const bool inTime = answers && reply.after < timeout;
  const HttpResult result = !inTime        ? HttpResult::failure(timeoutError(timeout))
                            : reply.status ? HttpResult::answer(*reply.status, reply.body)
                                           : HttpResult::failure(reply.error);
  auto done = Completion<>::make();
  const auto call = Clock::current().callAfter(inTime ? reply.after : timeout, [done] { done->complete(); });
  co_await wait(done);
  co_return result;
}

}  // namespace zelmor::testing
