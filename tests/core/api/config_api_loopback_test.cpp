// ConfigApi over the real Qt client against five servers on loopback, the first one HTTPS with an
// authority made for the test and trusted through the "api.caCertificates" setting.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <memory>

#include "core/api/config_api.h"
#include "core/app_config.h"
#include "core/app_info.h"
#include "core/app_log.h"
#include "core/platform/preferences.h"
#include "tests/core/api/loopback_server.h"
#include "tests/core/app_test_folder.h"
#include "tests/support/app_log_lines.h"
#include "tests/support/app_stores.h"
#include "tests/support/manual_clock.h"
#include "tests/support/task_probe.h"
#include "tools/devworld/test_authority.h"

namespace {

using namespace std::chrono_literals;
using zelmor::ApiAnswer;
using zelmor::AppConfig;
using zelmor::AppInfo;
using zelmor::AppLog;
using zelmor::ConfigApi;
using zelmor::Preferences;
using zelmor::devworld::TestAuthority;
using zelmor::testing::LoopbackServer;
using zelmor::testing::ManualClock;
using zelmor::testing::runEventLoopUntil;
using zelmor::testing::TaskProbe;
using zelmor::testing::Trickle;
using Json = nlohmann::ordered_json;

void answer(httplib::Response& response, int status, const std::string& body) {
  response.status = status;
  response.set_content(body, "application/json");
}

class ConfigApiLoopbackTest : public ::testing::Test {
protected:
  // The authority's certificate is written and closed before the configuration that names its file
  // is loaded. The servers' ports are read here, although `start` runs later, once a test has
  // registered its handlers.
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    AppInfo::load(QStringLiteral("2.5.0"), 250);

    const QString caFile = _dir.filePath(QStringLiteral("ca.pem"));
    QFile ca(caFile);
    ASSERT_TRUE(ca.open(QIODevice::WriteOnly));
    ca.write(QByteArray::fromStdString(_authority.caPem()));
    ca.close();
    _refusedPort = LoopbackServer::closedPort();
    // `_bases[0]` is the HTTPS server, `_bases[1]` refuses, and `_plain[i]` is `_bases[i + 2]`;
    // the tests rely on this mapping when they check which base was remembered.
    _bases = {QStringLiteral("https://127.0.0.1:%1").arg(_https.port()),
              QStringLiteral("http://127.0.0.1:%1").arg(_refusedPort),
              QStringLiteral("http://127.0.0.1:%1").arg(_plain[0].port()),
              QStringLiteral("http://127.0.0.1:%1").arg(_plain[1].port()),
              QStringLiteral("http://127.0.0.1:%1").arg(_plain[2].port())};
    const QString configFile = _dir.filePath(QStringLiteral("zelmor.conf"));
    QFile config(configFile);
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("api.bases = " + _bases.join(QStringLiteral(", ")).toUtf8() +
                 "\napi.caCertificates = " + caFile.toUtf8() + "\n");
    config.close();
    AppConfig::resetForTesting();
    AppConfig::load(configFile);
    // Stops here if the configuration was not taken over in this order, since each test counts on
    // it.
    ASSERT_EQ(ConfigApi::bases(), _bases);
    ConfigApi::resetForTesting();
  }

  // The trickling answer is stopped first, as the time-out test ends with its third chunk not
  // released. Then the pending timers run out before the stores are reset.
  void TearDown() override {
    _trickle.stop();
    while (_clock.advanceToNext()) {
    }
    zelmor::testing::resetAppStores();
  }

  // Called by each test after its handlers are registered.
  void start() {
    _https.start();
    for (LoopbackServer& server : _plain)
      server.start();
  }

  // Takes the probe by reference, so a test can start a call, move the clock and look at `done()`
  // before it waits for the end.
  template <typename T>
  std::optional<T> finish(TaskProbe<std::optional<T>>& call) {
    EXPECT_TRUE(runEventLoopUntil([&call] { return call.done(); }));
    return call.done() ? *call.value() : std::nullopt;
  }

  QStringList apiLines() const { return zelmor::testing::appLogLines(QStringLiteral("api")); }

  zelmor::testing::AppTestFolder _dir;
  ManualClock _clock;
  // Has to stay above `_https`: members are initialized in the order of declaration, and the HTTPS
  // server gets its certificate from this authority.
  TestAuthority _authority = TestAuthority::make();
  LoopbackServer _https{_authority.makeServer()};
  LoopbackServer _plain[3];
  Trickle _trickle;  // after the servers: stopped before they are
  int _refusedPort = 0;
  QStringList _bases;
};

// The first call meets a 503, a refused connection and a redirect before `_plain[1]` answers, so
// an error status, a failed connection and a 302 each lead on to the next base.
TEST_F(ConfigApiLoopbackTest, GetFailsOverFromBaseToBaseAndTheNextCallStartsWithTheOneThatAnswered) {
  _https.on("GET", "/config/list",
            [](const httplib::Request&, httplib::Response& r) { answer(r, 503, "{}"); });
  // Points at the last base, which would answer "[4]". A client that followed the redirect would
  // thus return another body and leave a hit there.
  const std::string elsewhere = "http://127.0.0.1:" + std::to_string(_plain[2].port()) + "/config/list";
  _plain[0].on("GET", "/config/list", [elsewhere](const httplib::Request&, httplib::Response& r) {
    r.set_redirect(elsewhere, 302);
  });
  _plain[1].on("GET", "/config/list",
               [](const httplib::Request&, httplib::Response& r) { answer(r, 200, "[3]"); });
  _plain[2].on("GET", "/config/list",
               [](const httplib::Request&, httplib::Response& r) { answer(r, 200, "[4]"); });
  start();

  TaskProbe<std::optional<QByteArray>> first(ConfigApi::get(QStringLiteral("config/list")));
  EXPECT_EQ(finish(first), QByteArray("[3]"));
  EXPECT_EQ(Preferences::textValue(QStringLiteral("api.lastWorking")), _bases[3]);
  EXPECT_EQ(_plain[2].hits(), 0u);   // the redirect was not followed
  EXPECT_EQ(_clock.elapsed(), 0ms);  // each base started as the one before it failed
  const QStringList lines = apiLines();
  // Four lines for five bases: the call ends with the first success, and the last base is not
  // asked.
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[0], QStringLiteral("GET 127.0.0.1 /config/list: 503 in 0 ms"));
  EXPECT_EQ(lines[1], QStringLiteral("GET 127.0.0.1 /config/list: FAILED Connection refused in 0 ms"));
  EXPECT_EQ(lines[2], QStringLiteral("GET 127.0.0.1 /config/list: 302 in 0 ms"));
  EXPECT_EQ(lines[3], QStringLiteral("GET 127.0.0.1 /config/list: 200 in 0 ms"));

  // The HTTPS base got the common headers.
  ASSERT_EQ(_https.hits(), 1u);
  const httplib::Headers headers = _https.seen()[0].headers;
  // Returns a marker for an absent header, which tells it from one that was sent empty.
  const auto value = [&headers](const char* name) {
    const auto it = headers.find(name);
    return it == headers.end() ? std::string("<none>") : it->second;
  };
  EXPECT_EQ(value("Authorization"), AppConfig::accessToken().toStdString());
  // The version was loaded as "2.5.0" and is sent without its last zero.
  EXPECT_EQ(value("X-App-Version"), "2.5");
  EXPECT_EQ(value("X-Platform"), "windows");
  EXPECT_EQ(value("X-App-Build"), "250");
  // A GET has no body, so it names no content type; the exchange test below expects one with its
  // POST.
  EXPECT_EQ(value("Content-Type"), "<none>");

  TaskProbe<std::optional<QByteArray>> second(ConfigApi::get(QStringLiteral("config/list")));
  EXPECT_EQ(finish(second), QByteArray("[3]"));
  // The counts show where the second call began: the first two servers stay at one hit each, and
  // only `_plain[1]` goes from one to two.
  EXPECT_EQ(_https.hits(), 1u);
  EXPECT_EQ(_plain[0].hits(), 1u);
  EXPECT_EQ(_plain[1].hits(), 2u);
}

// Follows one POST both ways: the JSON body and the extra header from the function reach the HTTPS
// server, and the status and parsed answer come back.
TEST_F(ConfigApiLoopbackTest, ExchangeSendsItsJsonBodyToTheHttpsBase) {
  _https.on("POST", "/device/awg", [](const httplib::Request&, httplib::Response& r) {
    answer(r, 200, R"({"address":"10.8.0.2/32","presharedKey":"k"})");
  });
  start();
  TaskProbe<std::optional<ApiAnswer>> call(ConfigApi::exchange(
      QStringLiteral("device/awg"), Json{{"publicKey", "cHVibGlj"}},
      [] {
        return zelmor::HttpHeaders{{QStringLiteral("X-Device-Id"), QStringLiteral("device-1")}};
      },
      true));
  const std::optional<ApiAnswer> result = finish(call);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->status, 200);
  // `ordered_json` keeps the order of the keys, so the text can be compared as a whole.
  EXPECT_EQ(result->answer.dump(), R"({"address":"10.8.0.2/32","presharedKey":"k"})");
  ASSERT_EQ(_https.hits(), 1u);
  const LoopbackServer::Seen seen = _https.seen()[0];
  EXPECT_EQ(seen.body, R"({"publicKey":"cHVibGlj"})");
  EXPECT_EQ(seen.headers.find("Content-Type")->second, "application/json");
  EXPECT_EQ(seen.headers.find("X-Device-Id")->second, "device-1");
  EXPECT_EQ(Preferences::textValue(QStringLiteral("api.lastWorking")), _bases[0]);
}

TEST_F(ConfigApiLoopbackTest, TheWholeExchangeTimeOutEndsAnAnswerThatKeepsTrickling) {
  _https.on("POST", "/support", [this](const httplib::Request&, httplib::Response& r) { _trickle.serve(r); });
  _plain[0].on("POST", "/support",
               [](const httplib::Request&, httplib::Response& r) { answer(r, 201, "{}"); });
  start();
  TaskProbe<std::optional<QByteArray>> call(
      ConfigApi::send(QStringLiteral("support"), Json{{"subject", "hi"}}));
  // A chunk every four seconds: the line never idles long, yet the ten-second bound ends it.
  for (std::size_t chunk = 1; chunk <= 2; ++chunk) {
    // Waits for the chunk to be sent before moving the clock. The server works in real time while
    // the clock is moved by hand, so without this wait the time could pass before the chunk
    // exists.
    ASSERT_TRUE(runEventLoopUntil([this, chunk] { return _trickle.chunksSent() == chunk; }));
    _clock.advance(4s);
    _trickle.release();
  }
  ASSERT_TRUE(runEventLoopUntil([this] { return _trickle.chunksSent() == 3; }));
  // Two steps of 4 s have passed, so this brings the clock to 9,999 ms, where the call must still
  // be waiting and the next working base untouched. One more millisecond reaches the bound of
  // 10,000 ms.
  _clock.advance(1999ms);
  EXPECT_FALSE(call.done());
  EXPECT_EQ(_plain[0].hits(), 0u);
  _clock.advance(1ms);
  EXPECT_EQ(finish(call), QByteArray("{}"));
  // `_bases[1]` refused in between, so the 201 came from `_plain[0]`, which is `_bases[2]`.
  EXPECT_EQ(Preferences::textValue(QStringLiteral("api.lastWorking")), _bases[2]);
  EXPECT_EQ(
      apiLines(),
      (QStringList{QStringLiteral("POST 127.0.0.1 /support: FAILED timed out after 10000 ms in 10000 ms"),
                   QStringLiteral("POST 127.0.0.1 /support: FAILED Connection refused in 0 ms"),
                   QStringLiteral("POST 127.0.0.1 /support: 201 in 0 ms")}));
}

}  // namespace
