/*
 * Stands in for a network: it picks a scripted reply by the request's address, records the request
 * and delivers the outcome on the current clock. Both send and streamGet draw replies through
 * next(), so they share the scripts and their positions. Time passes just through clock callbacks,
 * which lets a manual clock decide when a reply or a time-out happens. Leases forward to the same
 * fake, so their requests appear in the same record.
 */
#include "tests/core/api/fake_http_client.h"

#include "core/runtime/completion.h"

namespace zelmor::testing {

// Replaces an earlier script for the base and starts again at its first reply, even in the middle
// of a test.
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

// Names are compared exactly, case included. An index past the last request throws, since at()
// checks it.
std::optional<QString> FakeHttpClient::header(std::size_t index, const QString& name) const {
  for (const auto& [key, value] : _sent.at(index).request.headers)
    if (key == name) return value;
  return std::nullopt;
}

FakeHttpClient::Reply FakeHttpClient::next(const QString& url) {
  // The longest base that holds the address wins, so a path's own script overrides its base's.
  const QString* chosen = nullptr;
  for (const auto& [base, replies] : _scripts)
    if (!replies.empty() && url.startsWith(base + QLatin1Char('/')) && (!chosen || base.size() > chosen->size()))
      chosen = &base;
  if (!chosen) return failure(QString::fromLatin1(refused));
  const std::vector<Reply>& replies = _scripts.at(*chosen);
  std::size_t& used = _used[*chosen];
  // The last reply repeats: with two replies, calls 1, 2 and 3 use indexes 0, 1 and 1. Empty
  // scripts were left out above, so size() - 1 cannot wrap.
  const Reply reply = replies[std::min(used, replies.size() - 1)];
  ++used;
  return reply;
}

std::optional<qint64> FakeHttpClient::declaredLength(const QString& url) const {
  for (const auto& [base, length] : _lengths)
    if (url.startsWith(base + QLatin1Char('/'))) return length;
  return std::nullopt;
}

namespace {

std::chrono::milliseconds monotonicNow() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::current().monotonicNow() -
                                                               Clock::Instant{});
}

// Waits on the current clock; a zero wait goes on at once.
QCoro::Task<> pause(std::chrono::milliseconds duration) {
  if (duration > std::chrono::milliseconds::zero()) co_await delay(duration);
}

// Counts itself in the fake's number of open leases for as long as it lives. It holds plain
// references, so the fake must outlive it.
class Lease : public HttpClient {
public:
  Lease(HttpClient& fake, int& open) : _fake(fake), _open(open) { ++_open; }
  ~Lease() override { --_open; }
  // A copy would lower the count when destroyed without having raised it.
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;

  QCoro::Task<HttpResult> send(HttpRequest request) override { return _fake.send(std::move(request)); }
  QCoro::Task<HttpStreamResult> streamGet(HttpStreamRequest request, HttpChunkHandler onChunk) override {
    return _fake.streamGet(std::move(request), std::move(onChunk));
  }

private:
  HttpClient& _fake;
  int& _open;
};

}  // namespace

std::unique_ptr<HttpClient> FakeHttpClient::lease() {
  return std::make_unique<Lease>(*this, _openLeases);
}

QCoro::Task<HttpResult> FakeHttpClient::send(HttpRequest request) {
  const auto at = monotonicNow();
  const Reply reply = next(request.url);
  // Read before the request is moved into the record.
  const std::chrono::milliseconds timeout = request.timeout;
  _sent.push_back({std::move(request), at, std::nullopt});

  // A reply with neither a status nor an error never answers and runs into the time-out.
  const bool answers = reply.status.has_value() || !reply.error.isNull();
  // A reply due exactly at the limit counts as timed out.
  const bool inTime = answers && reply.after < timeout;
  const HttpResult result = !inTime        ? HttpResult::failure(timeoutError(timeout))
                            : reply.status ? HttpResult::answer(*reply.status, reply.body)
                                           : HttpResult::failure(reply.error);
  auto done = Completion<>::make();
  const auto call = Clock::current().callAfter(inTime ? reply.after : timeout, [done] { done->complete(); });
  co_await wait(done);
  co_return result;
}

QCoro::Task<HttpStreamResult> FakeHttpClient::streamGet(HttpStreamRequest request, HttpChunkHandler onChunk) {
  HttpRequest recorded;
  recorded.url = request.url;
  recorded.headers = request.headers;
  recorded.timeout = request.headersTimeout;
  _sent.push_back({std::move(recorded), monotonicNow(), request});
  // The request is already recorded, but no scripted reply has been used up.
  if (const QString unsafe = unsafeHeaderError(request.headers); !unsafe.isNull())
    co_return HttpStreamResult{std::nullopt, unsafe, false};
  const Reply reply = next(request.url);

  const bool answers = reply.status.has_value() || !reply.error.isNull();
  if (!answers || reply.after >= request.headersTimeout) {
    co_await pause(request.headersTimeout);
    co_return HttpStreamResult{std::nullopt,
                               streamTimeoutError(HttpStreamPhase::headers, request.headersTimeout), false};
  }
  co_await pause(reply.after);
  if (!reply.status) co_return HttpStreamResult{std::nullopt, reply.error, false};

  HttpStreamResult result{reply.status, {}, false};
  if (request.onHeaders) request.onHeaders(*reply.status, declaredLength(request.url));
  const qsizetype size = reply.chunkSize > 0 ? reply.chunkSize : std::max<qsizetype>(reply.body.size(), 1);
  // Time since the headers; the body limit counts from there, not from the start of the request.
  std::chrono::milliseconds reading{0};
  for (qsizetype offset = 0; offset < reply.body.size(); offset += size) {
    const std::chrono::milliseconds gap = offset == 0 ? std::chrono::milliseconds::zero() : reply.chunkEvery;
    const bool chunkLate = request.chunkTimeout && gap >= *request.chunkTimeout;
    const std::chrono::milliseconds chunkLimitAt =
        chunkLate ? reading + *request.chunkTimeout : reading + gap;
    // The earlier limit wins, and a tie goes to the body. With 400 ms read, a gap of 300 and a
    // chunk limit of 200, the chunk limit falls at 600: a body limit of 500 ends it after 100 ms
    // more, one of 650 leaves the chunk error.
    if (reading + gap >= request.bodyTimeout && request.bodyTimeout <= chunkLimitAt) {
      co_await pause(request.bodyTimeout - reading);
      result.error = streamTimeoutError(HttpStreamPhase::body, request.bodyTimeout);
      co_return result;
    }
    if (chunkLate) {
      co_await pause(*request.chunkTimeout);
      result.error = streamTimeoutError(HttpStreamPhase::chunk, *request.chunkTimeout);
      co_return result;
    }
    co_await pause(gap);
    reading += gap;
    if (!onChunk(reply.body.mid(offset, size))) {
      result.stopped = true;
      co_return result;
    }
  }
  // An error scripted along with a status shows up after the whole body has been delivered, like a
  // connection that breaks at the end.
  result.error = reply.error;
  co_return result;
}

}  // namespace zelmor::testing
