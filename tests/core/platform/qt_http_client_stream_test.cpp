// The streamed GET of the Qt client against real loopback servers, on virtual time.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>
#include <optional>

#include "core/platform/qt_http_client.h"
#include "tests/core/api/loopback_server.h"
#include "tests/core/api/stalling_servers.h"
#include "tests/support/manual_clock.h"
#include "tests/support/task_probe.h"
#include "tools/devworld/test_authority.h"

namespace {

using namespace std::chrono_literals;
using zelmor::HttpStreamPhase;
using zelmor::HttpStreamRequest;
using zelmor::HttpStreamResult;
using zelmor::QtHttpClient;
using zelmor::devworld::TestAuthority;
using zelmor::testing::FullBacklogListener;
using zelmor::testing::Gate;
using zelmor::testing::LoopbackServer;
using zelmor::testing::ManualClock;
using zelmor::testing::runEventLoopUntil;
using zelmor::testing::SilentServer;
using zelmor::testing::TaskProbe;
using zelmor::testing::Trickle;

QString local(int port, const char* path, const char* scheme = "http") {
  return QStringLiteral("%1://127.0.0.1:%2%3").arg(QLatin1String(scheme)).arg(port).arg(QLatin1String(path));
}

// Distinct limits, so the error and the moment tell which phase ended the exchange.
HttpStreamRequest limited(QString url) {
  HttpStreamRequest request;
  request.url = std::move(url);
  request.sendTimeout = 7s;
  request.headersTimeout = 3s;
  request.bodyTimeout = 11s;
  // Shorter than the body limit, so a pause can trip it first. Chunks 4 s apart stay under it and
  // let the 11 s run out instead.
  request.chunkTimeout = 5s;
  return request;
}

// Runs one streamed call at a time against a client on virtual time. The chunk handler writes into
// the fixture's own fields, so a probe must not outlive the fixture, and a test that makes several
// calls has to reset those fields itself where it counts on them.
class QtHttpClientStreamTest : public ::testing::Test {
protected:
  // Starts a streamed GET that records its chunks.
  std::unique_ptr<TaskProbe<HttpStreamResult>> start(HttpStreamRequest request, int stopAfter = -1) {
    return std::make_unique<TaskProbe<HttpStreamResult>>(
        _client->streamGet(std::move(request), [this, stopAfter](const QByteArray& chunk) {
          _chunks.push_back(chunk);
          _bytes += chunk.size();
          // True asks for more and false stops the exchange. With the default -1 it never stops;
          // with 1 the first chunk makes the size 1, 1 < 1 is false, and the call ends there. The
          // count runs over _chunks, so chunks left from an earlier call count too.
          return stopAfter < 0 || static_cast<int>(_chunks.size()) < stopAfter;
        }));
  }
  HttpStreamResult finish(TaskProbe<HttpStreamResult>& call) {
    EXPECT_TRUE(runEventLoopUntil([&call] { return call.done(); }));
    // A call that did not finish has no value to dereference. The expectation above has already
    // recorded the failure, so an empty result lets the test go on without a crash.
    return call.done() ? *call.value() : HttpStreamResult{};
  }
  // Spins until the nearest limit on the clock is `limit` away: the phase that has it has begun.
  bool nearestLimitIs(std::chrono::milliseconds limit) {
    // Comparing for equality is enough because the limits differ: 3 s can only be a headers limit
    // set at the clock's present time. The clock stands still during the wait, so the distance
    // doesn't shrink.
    return runEventLoopUntil([&] { return _clock.untilNext() == limit; }, 10s);
  }
  // Moves the clock to just before `limit` from now, where the call must still run, and then to it.
  void expectCutAt(TaskProbe<HttpStreamResult>& call, std::chrono::milliseconds limit) {
    // For 7 s this steps 6999 ms, lets pending events run, and then steps the last millisecond.
    // The limit must have been set at the clock's present reading, or the cut falls at another
    // moment. The caller collects the result with finish().
    _clock.advance(limit - 1ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(call.done());
    _clock.advance(1ms);
  }

  // Declared before the client, so it is there when the client is built and is destroyed after it.
  ManualClock _clock;
  std::unique_ptr<QtHttpClient> _client = std::make_unique<QtHttpClient>();
  std::vector<QByteArray> _chunks;
  qint64 _bytes = 0;
};

TEST_F(QtHttpClientStreamTest, HandsOverTheBodyAsItComesWithTheStatusAndTheGivenHeaders) {
  LoopbackServer server;
  const std::string body(100'000, 'b');
  server.on("GET", "/__down", [&body](const httplib::Request&, httplib::Response& r) {
    r.status = 404;  // an answer like any other
    r.set_content(body, "application/octet-stream");
  });
  server.on("GET", "/moved", [](const httplib::Request&, httplib::Response& r) {
    r.status = 302;
    r.set_header("Location", "/__down");
  });
  server.start();
  HttpStreamRequest request = limited(local(server.port(), "/__down?bytes=100000"));
  request.headers = {{QStringLiteral("cache-control"), QStringLiteral("no-cache")}};
  const auto call = start(request);
  const HttpStreamResult result = finish(*call);
  // ok() speaks of the exchange and not of the status: a 404 that was read to its end is no error.
  EXPECT_TRUE(result.ok()) << result.error.toStdString();
  EXPECT_FALSE(result.stopped);
  EXPECT_EQ(result.status, 404);
  EXPECT_EQ(_bytes, 100'000);
  QByteArray joined;
  for (const QByteArray& chunk : _chunks)
    joined += chunk;
  EXPECT_EQ(joined.toStdString(), body);
  const auto seen = server.seen();
  ASSERT_EQ(seen.size(), 1u);
  // The query is not part of the path that the server records.
  EXPECT_EQ(seen[0].path, "/__down");
  ASSERT_EQ(seen[0].headers.count("cache-control"), 1u);
  EXPECT_EQ(seen[0].headers.find("cache-control")->second, "no-cache");
  // No compression offered: the chunks are the body's own bytes.
  ASSERT_EQ(seen[0].headers.count("Accept-Encoding"), 1u);
  EXPECT_EQ(seen[0].headers.find("Accept-Encoding")->second, "identity");

  _chunks.clear();
  const auto moved = start(limited(local(server.port(), "/moved")));
  const HttpStreamResult redirect = finish(*moved);
  EXPECT_TRUE(redirect.ok()) << redirect.error.toStdString();
  EXPECT_EQ(redirect.status, 302);
  // One hit for /__down and one for /moved; following the Location would have made a third.
  EXPECT_EQ(server.hits(), 2u);  // not followed
  _client.reset();               // closes the kept-alive connection, which the server would wait out
}

TEST_F(QtHttpClientStreamTest, TheHandlerStopsTheExchangeWithoutWaitingForMore) {
  // A body said to be 10 MB, of which the server sends one piece and then holds the answer open.
  LoopbackServer server;
  // The server's handler blocks on this gate. Being declared after the server, it is destroyed
  // before the server is.
  Gate held;
  server.on("GET", "/big", [&held](const httplib::Request&, httplib::Response& r) {
    r.set_content_provider(10u << 20, "application/octet-stream",
                           [&held](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                             // The offset is the number of bytes already written: 0 on the first
                             // call, which sends the piece, and 40,000 on the next, which waits at
                             // the gate. Returning false then breaks the answer off.
                             if (offset > 0) {
                               held.wait();
                               return false;
                             }
                             const std::string piece(40'000, 'x');
                             return sink.write(piece.data(), piece.size());
                           });
  });
  server.start();
  const auto call = start(limited(local(server.port(), "/big")), 1);
  const HttpStreamResult result = finish(*call);
  EXPECT_TRUE(result.ok()) << result.error.toStdString();
  // A stop by the handler is no error; this flag alone tells it from a body read to its end.
  EXPECT_TRUE(result.stopped);
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(_chunks.size(), 1u);
  // Virtual time never moved, so no limit can have ended the call.
  EXPECT_EQ(_clock.elapsed(), 0ms);
}

TEST_F(QtHttpClientStreamTest, FailuresEndTheExchangeWithTheirText) {
  const auto refused = start(limited(local(LoopbackServer::closedPort(), "/")));
  const HttpStreamResult noServer = finish(*refused);
  EXPECT_FALSE(noServer.ok());
  EXPECT_FALSE(noServer.status);
  // The text comes from the network layer, so only the telling word is checked, in either case.
  EXPECT_TRUE(noServer.error.contains(QStringLiteral("refused"), Qt::CaseInsensitive))
      << noServer.error.toStdString();

  // The port is closed here as well. Getting the header's error instead of a refused connection
  // shows that the headers are checked before connecting.
  HttpStreamRequest unsafe = limited(local(LoopbackServer::closedPort(), "/"));
  unsafe.headers = {{QStringLiteral("cache-control"), QStringLiteral("no-cache\r\nX-Evil: 1")}};
  const auto refusedHeader = start(unsafe);
  const HttpStreamResult header = finish(*refusedHeader);
  EXPECT_EQ(header.error, QStringLiteral("the header cache-control holds CR, LF or NUL"));
  EXPECT_TRUE(_chunks.empty());
}

TEST_F(QtHttpClientStreamTest, ARequestNeverSentEndsAtTheSendingLimit) {
  // A TLS peer that never answers the handshake, and a plain one that never takes the connection.
  SilentServer silent;
  FullBacklogListener full;
  const TestAuthority authority = TestAuthority::make();
  _client = std::make_unique<QtHttpClient>(QtHttpClient::Options{
      QSslCertificate::fromData(QByteArray::fromStdString(authority.caPem()), QSsl::Pem)});
  for (const QString& url : {local(silent.port(), "/", "https"), local(full.port(), "/")}) {
    SCOPED_TRACE(url.toStdString());
    const auto call = start(limited(url));
    // The clock moves before the event loop has run at all, so the sending limit has to be set by
    // the time start() returns. The second round begins with the clock at 7 s already, which does
    // no harm as the steps are relative.
    expectCutAt(*call, 7s);
    const HttpStreamResult result = finish(*call);
    EXPECT_EQ(result.error, QStringLiteral("the request was not sent within 7000 ms"));
    EXPECT_FALSE(result.status);
  }
}

TEST_F(QtHttpClientStreamTest, AnAnswerWithoutHeadersEndsAtTheHeadersLimit) {
  LoopbackServer server;
  Gate held;
  server.on("GET", "/mute", [&held](const httplib::Request&, httplib::Response& r) {
    held.wait();
    r.set_content("late", "text/plain");
  });
  server.start();
  const auto call = start(limited(local(server.port(), "/mute")));
  // The request has to be at the server before the clock may move; earlier, the 7 s sending limit
  // would still be the one running.
  ASSERT_TRUE(runEventLoopUntil([&] { return held.arrivals() == 1; }));
  // The server can see the request before the client has moved on to its next phase, so this waits
  // for the client's side too.
  ASSERT_TRUE(nearestLimitIs(3s));
  expectCutAt(*call, 3s);
  const HttpStreamResult result = finish(*call);
  EXPECT_EQ(result.error, QStringLiteral("no answer headers within 3000 ms"));
  EXPECT_FALSE(result.status);
}

TEST_F(QtHttpClientStreamTest, ABodyThatPausesEndsAtTheChunkLimitAndADripAtTheBodyLimit) {
  LoopbackServer server;
  Trickle pausing;  // after the server: it ends its answers before the server joins its threads
  Trickle dripping;
  server.on("GET", "/pause", [&pausing](const httplib::Request&, httplib::Response& r) { pausing.serve(r); });
  server.on("GET", "/drip",
            [&dripping](const httplib::Request&, httplib::Response& r) { dripping.serve(r); });
  server.start();

  // The first chunk, then nothing: the gap limit, counted from that chunk.
  const auto paused = start(limited(local(server.port(), "/pause")));
  // With a chunk in hand both body limits are running, the gap's 5 s and the whole body's 11 s,
  // and the nearer one must cut.
  ASSERT_TRUE(runEventLoopUntil([&] { return _chunks.size() == 1; }));
  EXPECT_FALSE(paused->done());
  expectCutAt(*paused, 5s);
  const HttpStreamResult gap = finish(*paused);
  EXPECT_EQ(gap.error, QStringLiteral("no body data for 5000 ms"));
  // The headers had come, so the status is kept beside the error.
  EXPECT_EQ(gap.status, 200);

  // A chunk every 4 s never trips the gap limit; the whole reading ends at 11 s.
  _chunks.clear();
  // The pause above has already used 5 s of the clock, so this part measures from here.
  const auto started = _clock.elapsed();
  const auto drip = start(limited(local(server.port(), "/drip")));
  // The chunks arrive at 0, 4 and 8 s. Each is awaited before the clock moves, so that the gap
  // limit starts anew from it.
  for (std::size_t chunk = 1; chunk <= 3; ++chunk) {
    ASSERT_TRUE(runEventLoopUntil([&] { return _chunks.size() == chunk; }));
    EXPECT_FALSE(drip->done());
    if (chunk < 3) {
      _clock.advance(4s);
      // Released only after the step, so that the next chunk arrives at the new time.
      dripping.release();
    }
  }
  ASSERT_EQ(_clock.elapsed() - started, 8s);
  // 11 s less the 8 s gone leaves 3 s, while the gap limit, renewed at 8 s, would not fall due
  // until 13 s.
  expectCutAt(*drip, 3s);
  const HttpStreamResult whole = finish(*drip);
  EXPECT_EQ(whole.error, QStringLiteral("the body was not read within 11000 ms"));
  EXPECT_EQ(_chunks.size(), 3u);
}

TEST_F(QtHttpClientStreamTest, TheHeadersHandlerGetsTheStatusAndTheDeclaredLengthOnceBeforeTheBody) {
  LoopbackServer server;
  server.on("GET", "/sized", [](const httplib::Request&, httplib::Response& r) {
    r.set_content(std::string(5000, 's'), "application/octet-stream");
  });
  server.on("GET", "/chunked", [](const httplib::Request&, httplib::Response& r) {
    r.set_chunked_content_provider("application/octet-stream",
                                   [](std::size_t offset, httplib::DataSink& sink) {
                                     // Pieces go out at offsets 0, 1000 and 2000, and the call at
                                     // 3000 ends the body. A chunked answer declares no length,
                                     // hence the nullopt expected below.
                                     if (offset < 3000) {
                                       const std::string piece(1000, 'c');
                                       sink.write(piece.data(), piece.size());
                                     } else {
                                       sink.done();
                                     }
                                     return true;
                                   });
  });
  server.start();
  struct Case {
    const char* path;
    std::optional<qint64> length;
  };
  for (const Case& c : {Case{"/sized", 5000}, Case{"/chunked", std::nullopt}}) {
    SCOPED_TRACE(c.path);
    std::vector<std::pair<int, std::optional<qint64>>> headers;
    // Tells a handler that never ran, -1, from one that ran before the first body byte, 0.
    qint64 bytesBefore = -1;
    HttpStreamRequest request = limited(local(server.port(), c.path));
    request.onHeaders = [&headers, &bytesBefore, this](int status, std::optional<qint64> length) {
      headers.emplace_back(status, length);
      bytesBefore = _bytes;
    };
    // Without this the second round would begin with the 5000 bytes of the first, and the check
    // for 0 would fail.
    _bytes = 0;
    const auto call = start(request);
    const HttpStreamResult result = finish(*call);
    EXPECT_TRUE(result.ok()) << result.error.toStdString();
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0].first, 200);
    EXPECT_EQ(headers[0].second, c.length);
    EXPECT_EQ(bytesBefore, 0);
  }
}

}  // namespace
