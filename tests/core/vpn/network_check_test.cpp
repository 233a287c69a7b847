// The network check against real loopback servers (plain HTTP for the captive page, HTTPS with a
// test authority for the downloads), on virtual time.
#include "core/vpn/network_check.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "core/app_config.h"
#include "tests/support/manual_clock.h"
#include "core/platform/qt_http_client.h"
#include "tests/core/api/fake_http_client.h"
#include "tests/core/api/loopback_server.h"
#include "tests/core/api/stalling_servers.h"
#include "tests/support/task_probe.h"
#include "tools/devworld/test_authority.h"

namespace {

using namespace std::chrono_literals;
using zelmor::AppConfig;
using zelmor::HttpChunkHandler;
using zelmor::HttpClient;
using zelmor::HttpRequest;
using zelmor::HttpResult;
using zelmor::HttpStreamRequest;
using zelmor::HttpStreamResult;
using zelmor::InternetState;
using zelmor::testing::ManualClock;
using zelmor::NetworkCheck;
using zelmor::QtHttpClient;
using zelmor::devworld::TestAuthority;
using zelmor::testing::FakeHttpClient;
using zelmor::testing::FullBacklogListener;
using zelmor::testing::Gate;
using zelmor::testing::LoopbackServer;
using zelmor::testing::runEventLoopUntil;
using zelmor::testing::SilentServer;
using zelmor::testing::TaskProbe;
using zelmor::testing::Trickle;

// What the check's clients did, seen from outside them.
struct Observed {
  // Grows with each client made and never falls, so it adds up over all rows of a test.
  int made = 0;
  // Back at 0 after a check means that the check destroyed its client.
  int open = 0;
  qint64 bytes = 0;  // body bytes that arrived, taken or not
};

// The real client with its arrivals counted: the check makes one per call through the factory.
class ObservedClient : public HttpClient {
public:
  // Counting in the constructor and destructor ties the open count to the client's lifetime,
  // whichever path ends the check.
  ObservedClient(std::unique_ptr<HttpClient> inner, Observed& observed)
      : _inner(std::move(inner)), _observed(observed) {
    ++_observed.made;
    ++_observed.open;
  }
  ~ObservedClient() override { --_observed.open; }
  ObservedClient(const ObservedClient&) = delete;
  ObservedClient& operator=(const ObservedClient&) = delete;

  // Passed on uncounted: the byte count covers streamed answers only.
  QCoro::Task<HttpResult> send(HttpRequest request) override { return _inner->send(std::move(request)); }
  QCoro::Task<HttpStreamResult> streamGet(HttpStreamRequest request, HttpChunkHandler onChunk) override {
    // Binds the Observed object itself, not this wrapper. The chunk is counted before the check
    // sees it, so bytes that the check refuses count as well, and the check's own verdict on going
    // on is returned unchanged.
    return _inner->streamGet(std::move(request), [&observed = _observed, onChunk](const QByteArray& chunk) {
      observed.bytes += chunk.size();
      return onChunk(chunk);
    });
  }

private:
  std::unique_ptr<HttpClient> _inner;
  // Owned by the fixture, which has to outlive every client.
  Observed& _observed;
};

std::string host(int port) {
  return "127.0.0.1:" + std::to_string(port);
}

// The sockets are real but the time limits run on the manual clock. A test therefore first lets
// the event loop run until something has happened on the network and only then moves the clock;
// moved too early, the clock would cut an earlier phase than the one meant.
class NetworkCheckTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    // Written to a file because both the client made below and the app configuration take the
    // authority as a path.
    QFile ca(_dir.filePath(QStringLiteral("ca.pem")));
    ASSERT_TRUE(ca.open(QIODevice::WriteOnly));
    ca.write(QByteArray::fromStdString(_authority.caPem()));
    ca.close();
    AppConfig::resetForTesting();
    // The factory holds this fixture, so it must not stay installed after the test.
    NetworkCheck::setClientFactoryForTesting([this]() -> std::unique_ptr<HttpClient> {
      QtHttpClient::Options options;
      options.extraCaCertificates =
          QtHttpClient::certificatesFromFile(_dir.filePath(QStringLiteral("ca.pem")));
      return std::make_unique<ObservedClient>(std::make_unique<QtHttpClient>(std::move(options)), _observed);
    });
  }
  // Drops the factory while the fixture it refers to still exists, and clears the static
  // configuration for the next test.
  void TearDown() override {
    NetworkCheck::resetForTesting();
    AppConfig::resetForTesting();
  }

  // Points the probe hosts of the app configuration at the given ports of this machine.
  void configure(int captivePort, int speedTestPort = 0, int webSitePort = 0, bool trustAuthority = true) {
    // Truncated on each call, so a second configure() in one test leaves nothing of the first.
    // Hosts that a test doesn't probe keep port 0.
    QFile file(_dir.filePath(QStringLiteral("zelmor.conf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    std::string text = "probe.captivePortalHost = " + host(captivePort) + "\n" +
                       "probe.speedTestHost = " + host(speedTestPort) + "\n" +
                       "probe.webSiteHost = " + host(webSitePort) + "\n";
    // Without this line the configuration names no extra authority, and the test servers'
    // certificates are not accepted.
    if (trustAuthority)
      text += "probe.caCertificates = " + _dir.filePath(QStringLiteral("ca.pem")).toStdString() + "\n";
    file.write(text.c_str());
    // Closed before loading, so that the buffered text is in the file when it is read.
    file.close();
    AppConfig::load(file.fileName());
  }

  template <typename T>
  T finish(TaskProbe<T>& call) {
    // An EXPECT, since a function that returns a value can't use ASSERT. A call that never ends is
    // recorded as a failure and gives a default value, so the missing result is not dereferenced.
    EXPECT_TRUE(runEventLoopUntil([&call] { return call.done(); }));
    return call.done() ? *call.value() : T{};
  }
  template <typename T>
  T run(QCoro::Task<T> task) {
    TaskProbe<T> call(std::move(task));
    return finish(call);
  }
  // Moves the clock to just before `limit` from now, where the call must still run, and then to it.
  template <typename T>
  void expectCutAt(TaskProbe<T>& call, std::chrono::milliseconds limit) {
    // Pins the limit from both sides: for 5 s the clock moves 4,999 ms, the pending events are
    // handled and the call must still run, then the last millisecond makes the limit due. The
    // caller collects the result with finish().
    _clock.advance(limit - 1ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(call.done());
    _clock.advance(1ms);
  }

  ManualClock _clock;
  QTemporaryDir _dir;
  TestAuthority _authority = TestAuthority::make();
  Observed _observed;
};

TEST_F(NetworkCheckTest, OnlyTheDetectionPageIsOnlineAnyOtherAnswerIsCaptive) {
  const std::string page = "<HTML><HEAD><TITLE>Success</TITLE></HEAD><BODY>Success</BODY></HTML>";
  const struct {
    const char* name;
    int status;
    std::string body;
    InternetState expected;
  } cases[] = {
      {"the detection page", 200, page, InternetState::online},
      {"a login page", 200, "<html><body>Please sign in to the hotel network</body></html>",
       InternetState::captive},
      {"a redirect", 302, "", InternetState::captive},
      {"another status with the page", 404, page, InternetState::captive},
      {"an empty page", 200, "", InternetState::captive},
      // The page is a few dozen bytes: this much is read no further.
      {"a huge page", 200, page + std::string(100'000, ' '), InternetState::captive},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    LoopbackServer server;
    server.on("GET", "/hotspot-detect.html", [&row](const httplib::Request&, httplib::Response& r) {
      r.status = row.status;
      if (row.status == 302) r.set_header("Location", "/portal");
      r.set_content(row.body, "text/html");
    });
    // The redirect's target serves the genuine page, so a client that followed it would report
    // online and show up as a second request.
    server.on("GET", "/portal",
              [&page](const httplib::Request&, httplib::Response& r) { r.set_content(page, "text/html"); });
    server.start();
    configure(server.port());
    EXPECT_EQ(run(NetworkCheck::internet()), row.expected);
    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), 1u);  // the redirect not followed
    EXPECT_EQ(seen[0].path, "/hotspot-detect.html");
    // Checked before find(), whose result can't be dereferenced when the header is missing.
    ASSERT_EQ(seen[0].headers.count("connection"), 1u);
    EXPECT_EQ(seen[0].headers.find("connection")->second, "close");
    EXPECT_EQ(_observed.open, 0);
  }
  // One client for each of the six rows.
  EXPECT_EQ(_observed.made, 6);
}

TEST_F(NetworkCheckTest, NoServerIsOffline) {
  // Nothing listens on this port, so the connection is refused.
  configure(LoopbackServer::closedPort());
  EXPECT_EQ(run(NetworkCheck::internet()), InternetState::offline);
  // The refusal itself gave the answer; no time limit had to run out.
  EXPECT_EQ(_clock.elapsed(), 0ms);
  EXPECT_EQ(_observed.open, 0);
}

TEST_F(NetworkCheckTest, EachPhaseOfTheProbeIsCutAtTheTimeOutAndTheBodyHasOneOfItsOwn) {
  {
    // Never connected, so never sent.
    FullBacklogListener full;
    configure(full.port());
    // No limit is passed, so this also checks the default of 5 s.
    TaskProbe<InternetState> call(NetworkCheck::internet());
    expectCutAt(call, 5s);
    EXPECT_EQ(finish(call), InternetState::offline);
  }
  {
    // Sent, and no answer.
    LoopbackServer server;
    Gate held;
    server.on("GET", "/hotspot-detect.html",
              [&held](const httplib::Request&, httplib::Response&) { held.wait(); });
    server.start();
    configure(server.port());
    // A limit passed by the caller replaces the default.
    TaskProbe<InternetState> call(NetworkCheck::internet(2s));
    // Waits until the request has reached the server, so that the wait for the headers is what
    // gets cut and not the connecting.
    ASSERT_TRUE(runEventLoopUntil([&] { return held.arrivals() == 1; }));
    expectCutAt(call, 2s);
    EXPECT_EQ(finish(call), InternetState::offline);
  }
  {
    // The headers after 3 s, then a body that never ends: cut 5 s after the headers.
    LoopbackServer server;
    Gate held;
    Trickle body;
    server.on("GET", "/hotspot-detect.html", [&](const httplib::Request&, httplib::Response& r) {
      held.wait();
      body.serve(r);
    });
    server.start();
    configure(server.port());
    TaskProbe<InternetState> call(NetworkCheck::internet());
    ASSERT_TRUE(runEventLoopUntil([&] { return held.arrivals() == 1; }));
    // Uses up 3 s of the wait for headers, which leaves 2 s of that limit.
    _clock.advance(3s);
    held.open();
    // The next timer being due in exactly 5 s shows that the body got a fresh limit and not the 2
    // s left over. The cut then comes 8 s after the call began.
    ASSERT_TRUE(runEventLoopUntil([&] { return _observed.bytes > 0 && _clock.untilNext() == 5s; }));
    expectCutAt(call, 5s);
    EXPECT_EQ(finish(call), InternetState::offline);
  }
  EXPECT_EQ(_observed.open, 0);
}

TEST_F(NetworkCheckTest, TrafficIsCarriedWhenADownloadReaches32768Bytes) {
  // The rows sit on both sides of the threshold: 32,768 bytes from download 1 settle it, 32,767
  // lead to download 2. In "both short" the two make 65,534 together and still fail, so the counts
  // are not added up.
  const struct {
    const char* name;
    std::optional<std::size_t> first;  // none: refused
    int firstStatus;
    std::size_t second;
    bool carries;
    bool secondAsked;
  } cases[] = {
      {"exactly enough from download 1", 32'768, 200, 0, true, false},
      {"one byte short, download 2 enough", 32'767, 200, 40'000, true, true},
      {"download 1 refused, download 2 enough", std::nullopt, 200, 40'000, true, true},
      {"whatever the status", 40'000, 503, 0, true, false},
      {"both short", 32'767, 200, 32'767, false, true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    LoopbackServer speedTest(_authority.makeServer());
    speedTest.on("GET", "/__down", [&row](const httplib::Request&, httplib::Response& r) {
      r.status = row.firstStatus;
      // The optional is dereferenced only when a request arrives, and a row without a value points
      // the check at a closed port instead of this server.
      r.set_content(std::string(*row.first, 'd'), "application/octet-stream");
    });
    speedTest.start();
    LoopbackServer webSite(_authority.makeServer());
    webSite.on("GET", "/", [&row](const httplib::Request&, httplib::Response& r) {
      r.set_content(std::string(row.second, 'w'), "text/html");
    });
    webSite.start();
    configure(0, row.first ? speedTest.port() : LoopbackServer::closedPort(), webSite.port());
    EXPECT_EQ(run(NetworkCheck::carriesTraffic()), row.carries);
    // Download 2 is asked for only when download 1 fell short.
    EXPECT_EQ(webSite.hits(), row.secondAsked ? 1u : 0u);
    EXPECT_EQ(_observed.open, 0);

    // Requests of download 1 come first and those of download 2 last, so front and back below tell
    // them apart.
    std::vector<LoopbackServer::Seen> seen = speedTest.seen();
    for (const auto& each : webSite.seen())
      seen.push_back(each);
    for (const auto& each : seen) {
      ASSERT_EQ(each.headers.count("cache-control"), 1u);
      EXPECT_EQ(each.headers.find("cache-control")->second, "no-cache");
    }
    if (row.first) {
      ASSERT_EQ(speedTest.hits(), 1u);
      EXPECT_EQ(seen[0].path, "/__down");
    }
    if (row.secondAsked) {
      EXPECT_EQ(seen.back().path, "/");
    }
  }
}

TEST_F(NetworkCheckTest, ADownloadStopsAt32768BytesWithoutWaitingForAnotherChunk) {
  // 10 MB on offer; after its first 32,768 bytes the server holds the rest back.
  LoopbackServer server(_authority.makeServer());
  Gate rest;
  server.on("GET", "/__down", [&rest](const httplib::Request&, httplib::Response& r) {
    // The provider is called again for each piece. Eight pieces of 4,096 bytes make 32,768, so the
    // ninth call has that offset and blocks.
    r.set_content_provider(10u << 20, "application/octet-stream",
                           [&rest](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                             if (offset >= 32'768) {
                               rest.wait();
                               return false;
                             }
                             const std::string piece(4096, 'd');
                             return sink.write(piece.data(), piece.size());
                           });
  });
  server.start();
  configure(0, server.port());
  // The server sends nothing more, so a download that needed one further chunk to notice it had
  // enough would hang here until a time limit.
  EXPECT_EQ(run(NetworkCheck::_download(NetworkCheck::speedTestUrl())), 32'768);
  // No virtual time has passed, so it was the count that ended the download.
  EXPECT_EQ(_clock.elapsed(), 0ms);
  EXPECT_EQ(_observed.open, 0);
}

TEST_F(NetworkCheckTest, ADripIsCutByTheWholeReadingLimitAndGivesItsCount) {
  LoopbackServer server(_authority.makeServer());
  Trickle drip;  // 12 bytes, then 2 a chunk
  server.on("GET", "/__down", [&drip](const httplib::Request&, httplib::Response& r) { drip.serve(r); });
  server.start();
  configure(0, server.port());
  TaskProbe<qint64> call(NetworkCheck::_download(NetworkCheck::speedTestUrl()));
  // A chunk every 2.5 s: never the 6-second gap, and past 6 s of reading.
  for (const qint64 bytes : {12, 14, 16}) {
    // The chunk must have arrived before the clock moves, or the wait for the next one would be
    // measured from too early.
    ASSERT_TRUE(runEventLoopUntil([&] { return _observed.bytes == bytes; }));
    if (bytes < 16) {
      // Two steps of 2.5 s: 12 bytes at 0 s, 14 at 2.5 s and 16 at 5 s.
      _clock.advance(2500ms);
      drip.release();
    }
  }
  // 5 s of reading are used, so the limit of 6 s is 1 s away, while the last chunk is only that 1
  // s old.
  expectCutAt(call, 1s);
  // A download that is cut gives the bytes it had, not 0.
  EXPECT_EQ(finish(call), 16);
  EXPECT_EQ(_observed.open, 0);
}

TEST_F(NetworkCheckTest, ADownloadThatNeverAnswersIsCutAtEachPhasesLimit) {
  {
    // The TLS handshake never answered: the request is never sent.
    SilentServer silent;
    configure(0, silent.port());
    TaskProbe<qint64> call(NetworkCheck::_download(NetworkCheck::speedTestUrl()));
    // Connecting and the handshake count towards the limit for sending the request.
    expectCutAt(call, 6s);
    EXPECT_EQ(finish(call), 0);
  }
  {
    // Sent, and no answer.
    LoopbackServer server(_authority.makeServer());
    Gate held;
    server.on("GET", "/__down", [&held](const httplib::Request&, httplib::Response&) { held.wait(); });
    server.start();
    configure(0, server.port());
    TaskProbe<qint64> call(NetworkCheck::_download(NetworkCheck::speedTestUrl()));
    // With the request at the server, sending is over and the limit for the headers is the one
    // that runs.
    ASSERT_TRUE(runEventLoopUntil([&] { return held.arrivals() == 1; }));
    expectCutAt(call, 6s);
    EXPECT_EQ(finish(call), 0);
  }
  {
    // The headers and a first chunk, then nothing: the gap between chunks.
    LoopbackServer server(_authority.makeServer());
    Trickle stalled;
    server.on("GET", "/__down",
              [&stalled](const httplib::Request&, httplib::Response& r) { stalled.serve(r); });
    server.start();
    configure(0, server.port());
    TaskProbe<qint64> call(NetworkCheck::_download(NetworkCheck::speedTestUrl()));
    // Waits for the first 12 bytes, so the silence is measured from a chunk that did arrive.
    ASSERT_TRUE(runEventLoopUntil([&] { return _observed.bytes == 12; }));
    expectCutAt(call, 6s);
    EXPECT_EQ(finish(call), 12);
  }
  EXPECT_EQ(_observed.open, 0);
}

TEST_F(NetworkCheckTest, TheAppsOwnClientTrustsTheConfiguredAuthorityForTheDownloads) {
  // Removes the fixture's factory, so the check builds the client that the app itself uses. The
  // observed counts therefore say nothing in this test.
  NetworkCheck::resetForTesting();
  LoopbackServer server(_authority.makeServer());
  server.on("GET", "/__down", [](const httplib::Request&, httplib::Response& r) {
    r.set_content(std::string(65'536, 'd'), "application/octet-stream");
  });
  server.start();
  // The second download is refused in both halves, so the result depends on this server alone.
  configure(0, server.port(), LoopbackServer::closedPort(), false);
  EXPECT_FALSE(run(NetworkCheck::carriesTraffic()));
  // The connection fails on the certificate, before a request is sent.
  EXPECT_EQ(server.hits(), 0u);
  // Only the configuration differs from the first half, so the authority has to be taken from it
  // anew and not kept from the earlier client.
  configure(0, server.port(), LoopbackServer::closedPort(), true);
  EXPECT_TRUE(run(NetworkCheck::carriesTraffic()));
  EXPECT_EQ(server.hits(), 1u);
}

// On scripted answers: what each check asks of its client, and that the client goes on every path.
TEST(NetworkCheck, EachCheckMakesItsOwnClientWithItsLimitsAndDestroysItOnEveryPath) {
  // Scripted answers need no sockets, so the calls move on without an event loop, either at once
  // or when the clock is advanced.
  ManualClock clock;
  AppConfig::resetForTesting();
  FakeHttpClient fake;
  int made = 0;
  // Refers to locals of this test, which is why the factory is reset at the end.
  NetworkCheck::setClientFactoryForTesting([&] {
    ++made;
    return fake.lease();
  });
  // The three answers are used up in order by the three internet() calls below. The addresses are
  // the ones in force once the configuration has been reset.
  fake.script(QStringLiteral("http://127.0.0.1:47081"),
              {FakeHttpClient::answer(200, "Success"),
               FakeHttpClient::failure(QStringLiteral("Host unreachable")), FakeHttpClient::hang()});
  // 40,000 bytes in chunks of 8,192, one a second.
  fake.script(QStringLiteral("https://127.0.0.1:47445"),
              {FakeHttpClient::chunked(200, QByteArray(40'000, 'd'), 8192, 1s)});

  TaskProbe<InternetState> online(NetworkCheck::internet());
  ASSERT_TRUE(online.done());
  EXPECT_EQ(*online.value(), InternetState::online);
  TaskProbe<InternetState> failed(NetworkCheck::internet());
  ASSERT_TRUE(failed.done());
  EXPECT_EQ(*failed.value(), InternetState::offline);
  TaskProbe<InternetState> hung(NetworkCheck::internet(2s));
  // The client lives as long as its check is waiting, and is gone once the limit has ended it.
  EXPECT_EQ(fake.openLeases(), 1);
  clock.advance(2s);
  ASSERT_TRUE(hung.done());
  EXPECT_EQ(*hung.value(), InternetState::offline);
  EXPECT_EQ(fake.openLeases(), 0);

  // A chunk a second: stopped after the fourth, when the count has reached 32,768.
  TaskProbe<bool> traffic(NetworkCheck::carriesTraffic());
  // The first chunk comes at 0 s, so the fourth comes at 3 s and brings the count to 4 x 8,192 =
  // 32,768. One millisecond earlier there are 24,576 bytes and the check must still run.
  clock.advance(3s - 1ms);
  EXPECT_FALSE(traffic.done());
  clock.advance(1ms);
  ASSERT_TRUE(traffic.done());
  EXPECT_TRUE(*traffic.value());
  EXPECT_EQ(fake.openLeases(), 0);
  // Three probes and one download; the first download was enough, so no client was made for a
  // second.
  EXPECT_EQ(made, 4);

  const auto& sent = fake.sent();
  ASSERT_EQ(sent.size(), 4u);
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(sent[i].streamed);
    EXPECT_EQ(sent[i].request.url, QStringLiteral("http://127.0.0.1:47081/hotspot-detect.html"));
    EXPECT_EQ(fake.header(i, QStringLiteral("connection")), QStringLiteral("close"));
    // The first two calls used the default, the third passed 2 s, and the one value applies to all
    // three phases.
    const std::chrono::milliseconds limit = i < 2 ? 5s : 2s;
    EXPECT_EQ(sent[i].streamed->sendTimeout, limit);
    EXPECT_EQ(sent[i].streamed->headersTimeout, limit);
    EXPECT_EQ(sent[i].streamed->bodyTimeout, limit);
    // A probe has no limit between chunks; the one on the whole body covers it.
    EXPECT_FALSE(sent[i].streamed->chunkTimeout);
  }
  ASSERT_TRUE(sent[3].streamed);
  // Asks for 65,536 bytes, twice what is needed, so the check can stop before the end.
  EXPECT_EQ(sent[3].request.url, QStringLiteral("https://127.0.0.1:47445/__down?bytes=65536"));
  EXPECT_EQ(fake.header(3, QStringLiteral("cache-control")), QStringLiteral("no-cache"));
  EXPECT_EQ(sent[3].streamed->sendTimeout, 6s);
  EXPECT_EQ(sent[3].streamed->headersTimeout, 6s);
  EXPECT_EQ(sent[3].streamed->bodyTimeout, 6s);
  // Downloads also limit the gap between chunks, which ends a stalled one.
  EXPECT_EQ(sent[3].streamed->chunkTimeout, 6s);
  NetworkCheck::resetForTesting();
}

}  // namespace
