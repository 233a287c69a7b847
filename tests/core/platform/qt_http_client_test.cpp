/*
 * Sends whole requests through the Qt client to servers on the loopback interface and checks what
 * comes back. An exchange that completes is a success whatever its status, while a broken
 * connection, a body that is cut short, too large or corrupt, a forbidden header, a time-out or an
 * untrusted certificate gives an error text. Most tests go through run(), which starts the call
 * and turns the Qt event loop until it is done; RawServer lives on that same loop and can answer
 * only while it turns. The clock is virtual and moves only in the time-out test, so no limit runs
 * out in the others.
 */
#include "core/platform/qt_http_client.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <atomic>
#include <memory>

#include "tests/core/api/loopback_server.h"
#include "tests/support/manual_clock.h"
#include "tests/support/task_probe.h"
#include "tools/devworld/test_authority.h"

namespace {

using namespace std::chrono_literals;
using zelmor::HttpRequest;
using zelmor::HttpResult;
using zelmor::QtHttpClient;
using zelmor::devworld::TestAuthority;
using zelmor::testing::LoopbackServer;
using zelmor::testing::ManualClock;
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
  // Listening without a port takes any free one, which port() then reports. The handlers capture
  // this, so the object must stay where it was built.
  explicit RawServer(QByteArray answer) : _answer(std::move(answer)) {
    EXPECT_TRUE(_server.listen(QHostAddress::LocalHost));
    QObject::connect(&_server, &QTcpServer::newConnection, [this] {
      QTcpSocket* socket = _server.nextPendingConnection();
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
        // Data may come in several pieces, so it is gathered before looking for the blank line
        // that ends the head. Gathering comes before the early return, so a body arriving after
        // the head is still recorded.
        _request += socket->readAll();
        if (!_request.contains("\r\n\r\n") || _answered) return;
        // Later data must not trigger a second answer. The flag belongs to the server and not to
        // the connection, so one RawServer answers one request in its life.
        _answered = true;
        socket->write(_answer);
        // Qt closes the socket only after the pending bytes are written, so the answer goes out
        // whole.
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
  // Starts the call and turns the event loop on the test's own thread until the call is done. If
  // it never finishes, the expectation fails and a failure result stands in, so the caller's
  // checks still have a value to read.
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
  // Covers both a null and an empty QString: each must go out as a header without a value and must
  // not be dropped.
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
  // Each header must be found further on than the one before. indexOf gives -1 for a missing one,
  // which is never greater than last, so absence fails as well as wrong order.
  qsizetype last = -1;
  for (const char* line : {"\r\nAuthorization: token\r\n", "\r\nX-Storefront:", "\r\nX-Country:",
                           "\r\nContent-Type: application/json\r\n", "\r\nX-Device-Sig: abc\r\n"}) {
    const qsizetype at = wire.indexOf(QLatin1String(line));
    EXPECT_GT(at, last) << line << " in\n" << wire.toStdString();
    last = at;
  }
  // The space after the colon is optional, but nothing else may stand before the line's end.
  EXPECT_TRUE(wire.contains(QRegularExpression(QStringLiteral("\r\nX-Storefront: ?\r\n"))));
}

TEST_F(QtHttpClientTest, StatusesComeBackWithTheirBodiesAndRedirectsAreNotFollowed) {
  LoopbackServer server;
  for (const int status : {200, 201, 204, 301, 302, 400, 401, 403, 404, 409, 418, 500, 502, 503}) {
    server.on("GET", "/status/" + std::to_string(status),
              [status](const httplib::Request&, httplib::Response& r) {
                r.status = status;
                if (status == 301 || status == 302) r.set_header("Location", "/target");
                // Even with a challenge the 401 has to come back as an answer with its body.
                if (status == 401) r.set_header("WWW-Authenticate", "Basic realm=\"api\"");
                // A 204 has no body by definition, so the check below expects an empty one.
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
  // The redirects' target would show up here if the client had gone there.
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

  // Promises 100 bytes, sends 6 and closes. The status line alone must not make this a success.
  RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n{\"part");
  HttpRequest cut;
  cut.url = local(server.port(), "/config/list");
  const HttpResult shortAnswer = run(client, cut);
  EXPECT_FALSE(shortAnswer.ok());
  EXPECT_FALSE(shortAnswer.error.isEmpty());
}

TEST_F(QtHttpClientTest, ABodyPastItsBoundIsAFailureAndIsReadNoFurther) {
  LoopbackServer server;
  // The bound is inclusive: 1000 bytes fit a bound of 1000, and the 1001 of the next route are one
  // too many.
  server.on("GET", "/fits", [](const httplib::Request&, httplib::Response& r) {
    r.set_content(std::string(1000, 'a'), "text/plain");
  });
  server.on("GET", "/over", [](const httplib::Request&, httplib::Response& r) {
    r.set_content(std::string(1001, 'a'), "text/plain");
  });
  // 64 MiB offered in 64 KiB chunks, counting what the client took before it hung up.
  auto offered = std::make_shared<std::atomic<std::size_t>>(0);
  // The counter is atomic because the server's thread adds to it while the test's thread reads it,
  // and shared so that the handler keeps it alive.
  server.on("GET", "/huge", [offered](const httplib::Request&, httplib::Response& r) {
    r.set_content_provider(64u << 20, "application/json",
                           [offered](std::size_t, std::size_t length, httplib::DataSink& sink) {
                             const std::string chunk(std::min<std::size_t>(length, 64u << 10), '[');
                             // The write fails once the client has gone. Returning false ends the
                             // answer, and the failed chunk is not counted.
                             if (!sink.write(chunk.data(), chunk.size())) return false;
                             *offered += chunk.size();
                             return true;
                           });
  });
  server.start();
  QtHttpClient client;
  HttpRequest request;
  request.maxBodyBytes = 1000;
  request.url = local(server.port(), "/fits");
  const HttpResult fits = run(client, request);
  ASSERT_TRUE(fits.ok()) << fits.error.toStdString();
  EXPECT_EQ(fits.body.size(), 1000);

  request.url = local(server.port(), "/over");
  const HttpResult over = run(client, request);
  EXPECT_FALSE(over.ok());
  EXPECT_EQ(over.error, QStringLiteral("answer larger than 1000 bytes"));

  request.url = local(server.port(), "/huge");
  request.maxBodyBytes = 256 * 1024;
  const HttpResult huge = run(client, request);
  EXPECT_FALSE(huge.ok());
  EXPECT_EQ(huge.error, QStringLiteral("answer larger than 262144 bytes"));
  // What the server got out before the client hung up: the bound and what the sockets buffer.
  EXPECT_LT(offered->load(), std::size_t{16} << 20);
}

TEST_F(QtHttpClientTest, ACompressedBodyIsAnAnswerOnlyWhenItDecompressesWhole) {
  // 4014 bytes, nearly all spaces, so the packed form is far below 1000 bytes. The row with a
  // bound of 1000 can thus only fail if the bound counts decoded bytes.
  const std::string text = R"({"servers":[)" + std::string(4000, ' ') + "]}";
  const std::string packed = zelmor::testing::gzip(text);
  std::string corrupt = packed;
  // Skips the 10 bytes of the gzip header and the 8 of the trailer, so the damage lies in the
  // compressed data alone.
  for (std::size_t i = 10; i < corrupt.size() - 8; i += 7)
    corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5a);
  QByteArray zlibFormat = qCompress(QByteArray::fromStdString(text)).mid(4);  // without Qt's size prefix
  // Cutting just the last 8 bytes leaves all the compressed data but takes the checksum and
  // length, and that still counts as ending early. Bytes after the end make an answer corrupt. The
  // br row holds gzip data, so it is the encoding's name that gets refused.
  const struct {
    const char* encoding;
    std::string body;
    qint64 maxBodyBytes;
    const char* error;  // none: the decoded text is the answer
  } cases[] = {
      {"gzip", packed, 256 * 1024, nullptr},
      {"deflate", zlibFormat.toStdString(), 256 * 1024, nullptr},
      {"gzip", corrupt, 256 * 1024, "the compressed answer is corrupt"},
      {"gzip", packed.substr(0, packed.size() / 2), 256 * 1024, "the compressed answer ends early"},
      {"gzip", packed.substr(0, packed.size() - 8), 256 * 1024, "the compressed answer ends early"},
      {"gzip", packed + "trailing", 256 * 1024, "the compressed answer is corrupt"},
      {"gzip", packed, 1000, "answer larger than 1000 bytes"},
      {"br", packed, 256 * 1024, "the answer's content encoding br is not supported"},
  };
  QtHttpClient client;
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.encoding) + " " + std::to_string(row.body.size()) + " " +
                 (row.error ? row.error : "answer"));
    // The declared length is that of the row's own bytes, so even the shortened ones are complete
    // HTTP answers, and the error has to come from decompressing.
    RawServer server("HTTP/1.1 200 OK\r\nContent-Encoding: " + QByteArray(row.encoding) +
                     "\r\nContent-Length: " + QByteArray::number(static_cast<qsizetype>(row.body.size())) +
                     "\r\nConnection: close\r\n\r\n" + QByteArray::fromStdString(row.body));
    HttpRequest request;
    request.url = local(server.port(), "/config/list");
    request.maxBodyBytes = row.maxBodyBytes;
    const HttpResult result = run(client, request);
    EXPECT_TRUE(server.request().contains("\r\nAccept-Encoding: gzip, deflate\r\n"));
    if (!row.error) {
      ASSERT_TRUE(result.ok()) << result.error.toStdString();
      EXPECT_EQ(result.body.toStdString(), text);
    } else {
      EXPECT_FALSE(result.ok());
      EXPECT_EQ(result.error.toStdString(), row.error);
    }
  }
}

TEST_F(QtHttpClientTest, AHeaderHoldingCrLfOrNulIsNeverSent) {
  QtHttpClient client;
  // A lone CR or LF is refused just like the pair, and so is a NUL.
  for (const QString& value :
       {QStringLiteral("DE\r\nX-Evil: 1"), QStringLiteral("DE\nX-Evil: 1"), QStringLiteral("DE\rX-Evil: 1"),
        QStringLiteral("DE") + QChar(u'\0') + QStringLiteral("1")}) {
    RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    HttpRequest request;
    request.url = local(server.port(), "/app/config");
    // The bad value comes second: the good header before it must not have gone out when the check
    // fails.
    request.headers = {{QStringLiteral("Authorization"), QStringLiteral("token")},
                       {QStringLiteral("X-Country"), value}};
    const HttpResult result = run(client, request);
    EXPECT_FALSE(result.ok());
    // The error names the header but doesn't repeat its value.
    EXPECT_EQ(result.error, QStringLiteral("the header X-Country holds CR, LF or NUL"));
    // The server is there and would have answered, so an empty record means that not a byte of the
    // request arrived.
    EXPECT_TRUE(server.request().isEmpty());
  }
}

TEST_F(QtHttpClientTest, TheTimeOutCoversTheWholeExchangeWhileTheBodyKeepsComing) {
  // Declared before the server and so destroyed after it, which is why the test stops it by hand
  // at the end.
  Trickle trickle;
  LoopbackServer server;
  server.on("GET", "/config/list",
            [&trickle](const httplib::Request&, httplib::Response& r) { trickle.serve(r); });
  server.start();
  QtHttpClient client;
  HttpRequest request;
  request.url = local(server.port(), "/config/list");
  request.timeout = 5s;
  // Uses the probe directly, since run() would wait for the end and leave no chance to move the
  // clock.
  TaskProbe<HttpResult> call(client.send(request));
  // A chunk every two seconds of virtual time: never idle for long, and still past the bound.
  for (std::size_t chunk = 1; chunk <= 3; ++chunk) {
    ASSERT_TRUE(runEventLoopUntil([&] { return trickle.chunksSent() == chunk; }));
    EXPECT_FALSE(call.done());
    // The steps are 2 s, 2 s and 999 ms, which puts the clock at 4.999 s when the fourth chunk is
    // released.
    _clock.advance(chunk < 3 ? 2s : 999ms);
    trickle.release();
  }
  ASSERT_TRUE(runEventLoopUntil([&] { return trickle.chunksSent() == 4; }));
  EXPECT_FALSE(call.done());
  _clock.advance(1ms);
  // The event loop isn't turned after the last millisecond: advancing the clock must itself end
  // the call.
  ASSERT_TRUE(call.done());
  EXPECT_FALSE(call.value()->ok());
  EXPECT_EQ(call.value()->error, QStringLiteral("timed out after 5000 ms"));
  // The server is destroyed first and waits for its threads, so the handler still serving the
  // trickle has to be let go before that.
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
  // The client gave up during the handshake, so no request got as far as the server.
  EXPECT_EQ(server.hits(), 0u);

  QtHttpClient trusting({QSslCertificate::fromData(QByteArray::fromStdString(authority.caPem()), QSsl::Pem)});
  const HttpResult answered = run(trusting, request);
  ASSERT_TRUE(answered.ok()) << answered.error.toStdString();
  EXPECT_EQ(answered.body, R"({"ok":true})");
  // The same server by name: its certificate has to hold for localhost as well as for 127.0.0.1.
  request.url = QStringLiteral("https://localhost:%1/app/config").arg(server.port());
  const HttpResult byName = run(trusting, request);
  EXPECT_TRUE(byName.ok()) << byName.error.toStdString();
}

}  // namespace
