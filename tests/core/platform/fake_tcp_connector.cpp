/*
 * Plays scripted connect outcomes on the current clock. script() stores a host's replies and sets
 * its counter back to zero; connect() logs the attempt before it waits, picks a reply by that
 * counter and suspends until the delay or the time-out has passed.
 */
#include "tests/core/platform/fake_tcp_connector.h"

#include <algorithm>

#include "core/runtime/clock.h"
#include "core/runtime/completion.h"

namespace zelmor::testing {

void FakeTcpConnector::script(const QString& host, std::vector<Reply> replies) {
  _scripts[host] = std::move(replies);
  _used[host] = 0;
}

std::size_t FakeTcpConnector::attemptsTo(const QString& host) const {
  return static_cast<std::size_t>(std::count_if(
      _attempts.begin(), _attempts.end(), [&host](const Attempt& attempt) { return attempt.host == host; }));
}

QCoro::Task<std::optional<std::chrono::milliseconds>> FakeTcpConnector::connect(
    QString host, quint16 port, std::chrono::milliseconds timeout) {
  const Clock::Instant started = Clock::current().monotonicNow();
  _attempts.push_back(
      {host, port, std::chrono::duration_cast<std::chrono::milliseconds>(started - Clock::Instant{})});
  Reply reply = refusedAfter();
  if (const auto script = _scripts.find(host); script != _scripts.end() && !script->second.empty()) {
    std::size_t& used = _used[host];
    // With two replies, the first four connects use indexes 0, 1, 1 and 1.
    reply = script->second[std::min(used, script->second.size() - 1)];
    ++used;
  }
  // A delay equal to the time-out counts as too late.
  const bool inTime = reply.answers && reply.after < timeout;
  auto done = Completion<>::make();
  const auto call = Clock::current().callAfter(inTime ? reply.after : timeout, [done] { done->complete(); });
  co_await wait(done);
  if (inTime && reply.connects) co_return elapsedSince(started);
  co_return std::nullopt;
}

}  // namespace zelmor::testing
