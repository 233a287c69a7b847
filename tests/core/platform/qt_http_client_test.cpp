#include "core/platform/qt_http_client.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

#include "core/manual_clock.h"
#include "tests/core/api/loopback_server.h"
#include "tests/support/task_probe.h"
#include "tools/devworld/test_authority.h"

namespace {

using namespace std::chrono_literals;
using zelmor::HttpRequest;
using zelmor::HttpResult;
using zelmor::ManualClock;
using zelmor::QtHttpClient;
using zelmor::devworld::TestAuthority;
using zelmor::testing::LoopbackServer;
using zelmor::testing::runEventLoopUntil;
using zelmor::testing::TaskProbe;
using zelmor::testing::Trickle;

QString local(int port, const char* path, const char* scheme = "http") {
  return QStringLiteral("%1://127.0.0.1:%2%3").arg(QLatin1String(scheme)).arg(port).arg(QLatin1String(path));
}

// A server on a Qt socket for what must be seen on the wire: it keeps the raw request and sends
// back a fixed answer as soon as the request's head is complete.
class RawServer {
public:
  explicit RawServer(QByteArray answer) : _answer(std::move(answer)) {
    EXPECT_TRUE(_server.listen(QHostAddress::LocalHost));
    QObject::connect(&_server, &QTcpServer::newConnection, [this] {
      QTcpSocket* socket = _server.nextPendingConnection();
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
        _request += socket->readAll();
        if (!_request.contains("\r\n\r\n") || _answered) return;
        _answered = true;
        socket->write(_answer);
        socket->disconnectFromHost();
      });
    });
  }
  int port() const { return _server.serverPort(); }
  const QByteArray& request() const { return _request; }

private:
  QTcpServer _server;
  QByteArray _answer;
  QByteArray _request;
  bool _answered = false;
};

class QtHttpClientTest : public ::testing::Test {
protected:
  HttpResult run(QtHttpClient& client, HttpRequest request) {
    TaskProbe<HttpResult> call(client.send(std::move(request)));
    EXPECT_TRUE(runEventLoopUntil([&call] { return call.done(); }));
    return call.done() ? *call.value() : HttpResult::failure(QStringLiteral("did not finish"));
  }

  ManualClock _clock;
};

TEST_F(QtHttpClientTest, SendsTheHeadersInOrderWithEmptyValuesAndThePostBody) {
  RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
  QtHttpClient client;
  HttpRequest request;
  request.method = HttpRequest::Method::post;
  request.url = local(server.port(), "/report?x=1");
  request.headers = {{QStringLiteral("Authorization"), QStringLiteral("token")},
                     {QStringLiteral("X-Storefront"), QString()},
                     {QStringLiteral("X-Country"), QStringLiteral("")},
                     {QStringLiteral("Content-Type"), QStringLiteral("application/json")},
                     {QStringLiteral("X-Device-Sig"), QStringLiteral("abc")}};
  request.body = R"({"a":1})";
  const HttpResult result = run(client, request);
  ASSERT_TRUE(result.ok()) << result.error.toStdString();
  EXPECT_EQ(*result.status, 200);
  EXPECT_EQ(result.body, "ok");

  const QString wire = QString::fromUtf8(server.request());
  EXPECT_TRUE(wire.startsWith(QStringLiteral("POST /report?x=1 HTTP/1.1\r\n"))) << wire.toStdString();
  EXPECT_TRUE(wire.endsWith(QStringLiteral("\r\n\r\n{\"a\":1}"))) << wire.toStdString();
  qsizetype last = -1;
  for (const char* line : {"\r\nAuthorization: token\r\n", "\r\nX-Storefront:", "\r\nX-Country:",
                           "\r\nContent-Type: application/json\r\n", "\r\nX-Device-Sig: abc\r\n"}) {
    const qsizetype at = wire.indexOf(QLatin1String(line));
    EXPECT_GT(at, last) << line << " in\n" << wire.toStdString();
    last = at;
  }
  EXPECT_TRUE(wire.contains(QRegularExpression(QStringLiteral("\r\nX-Storefront: ?\r\n"))));
}

TEST_F(QtHttpClientTest, StatusesComeBackWithTheirBodiesAndRedirectsAreNotFollowed) {
  LoopbackServer server;
  for (const int status : {200, 201, 204, 301, 302, 400, 401, 403, 404, 409, 418, 500, 502, 503}) {
    server.on("GET", "/status/" + std::to_string(status),
              [status](const httplib::Request&, httplib::Response& r) {
                r.status = status;
                if (status == 301 || status == 302) r.set_header("Location", "/target");
                if (status == 401) r.set_header("WWW-Authenticate", "Basic realm=\"api\"");
                if (status != 204) r.set_content("body " + std::to_string(status), "text/plain");
              });
  }
  server.on("GET", "/target",
            [](const httplib::Request&, httplib::Response& r) { r.set_content("moved", "text/plain"); });
  server.start();
  QtHttpClient client;
  for (const int status : {200, 201, 204, 301, 302, 400, 401, 403, 404, 409, 418, 500, 502, 503}) {
    SCOPED_TRACE(status);
    HttpRequest request;
    request.url = local(server.port(), "/status/").append(QString::number(status));
    const HttpResult result = run(client, request);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(*result.status, status);
    EXPECT_EQ(result.body, status == 204 ? QByteArray() : "body " + QByteArray::number(status));
  }
  for (const auto& seen : server.seen())
    EXPECT_NE(seen.path, "/target");
}

TEST_F(QtHttpClientTest, ConnectionErrorsAndAnAnswerCutShortAreFailures) {
  QtHttpClient client;
  HttpRequest refused;
  refused.url = local(LoopbackServer::closedPort(), "/config/list");
  const HttpResult noServer = run(client, refused);
  EXPECT_FALSE(noServer.ok());
  EXPECT_TRUE(noServer.error.contains(QStringLiteral("refused"), Qt::CaseInsensitive))
      << noServer.error.toStdString();

  RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n{\"part");
  HttpRequest cut;
  cut.url = local(server.port(), "/config/list");
  const HttpResult shortAnswer = run(client, cut);
  EXPECT_FALSE(shortAnswer.ok());
  EXPECT_FALSE(shortAnswer.error.isEmpty());
}

TEST_F(QtHttpClientTest, TheTimeOutCoversTheWholeExchangeWhileTheBodyKeepsComing) {
  Trickle trickle;
  LoopbackServer server;
  server.on("GET", "/config/list",
            [&trickle](const httplib::Request&, httplib::Response& r) { trickle.serve(r); });
  server.start();
  QtHttpClient client;
  HttpRequest request;
  request.url = local(server.port(), "/config/list");
  request.timeout = 5s;
  TaskProbe<HttpResult> call(client.send(request));
  // A chunk every two seconds of virtual time: never idle for long, and still past the bound.
  for (std::size_t chunk = 1; chunk <= 3; ++chunk) {
    ASSERT_TRUE(runEventLoopUntil([&] { return trickle.chunksSent() == chunk; }));
    EXPECT_FALSE(call.done());
    _clock.advance(chunk < 3 ? 2s : 999ms);
    trickle.release();
  }
  ASSERT_TRUE(runEventLoopUntil([&] { return trickle.chunksSent() == 4; }));
  EXPECT_FALSE(call.done());
  _clock.advance(1ms);
  ASSERT_TRUE(call.done());
  EXPECT_FALSE(call.value()->ok());
  EXPECT_EQ(call.value()->error, QStringLiteral("timed out after 5000 ms"));
  trickle.stop();
}

TEST_F(QtHttpClientTest, HttpsIsTrustedThroughTheGivenAuthorityOnly) {
  const TestAuthority authority = TestAuthority::make();
  LoopbackServer server(authority.makeServer());
  server.on("GET", "/app/config", [](const httplib::Request&, httplib::Response& r) {
    r.set_content(R"({"ok":true})", "application/json");
  });
  server.start();
  HttpRequest request;
  request.url = local(server.port(), "/app/config", "https");

  QtHttpClient untrusting;
  const HttpResult refused = run(untrusting, request);
  EXPECT_FALSE(refused.ok());
  EXPECT_FALSE(refused.error.isEmpty());
  EXPECT_EQ(server.hits(), 0u);

  QtHttpClient trusting({QSslCertificate::fromData(QByteArray::fromStdString(authority.caPem()), QSsl::Pem)});
  const HttpResult answered = run(trusting, request);
  ASSERT_TRUE(answered.ok()) << answered.error.toStdString();
  EXPECT_EQ(answered.body, R"({"ok":true})");
  request.url = QStringLiteral("https://localhost:%1/app/config").arg(server.port());
  const HttpResult byName = run(trusting, request);
  EXPECT_TRUE(byName.ok()) << byName.error.toStdString();
}

}  // namespace
