/*
 * Simulates the network a check runs over by choosing among four scripted HTTP clients: live
 * tunnel, dead tunnel, blocked and outside. Clients handed out by client() forward their streams
 * to TunnelNetwork::streamGet, which reads the fake service's state for each request, logs the
 * route and passes the request on. The constructor scripts the answers, and outside() later
 * replaces only the outside captive answer.
 */
#include "tests/core/vpn/tunnel_network.h"

#include "core/app_config.h"

namespace zelmor::testing {

namespace {

QString captiveBase() {
  return QStringLiteral("http://") + AppConfig::captivePortalHost();
}

std::vector<QString> downloadBases() {
  return {QStringLiteral("https://") + AppConfig::speedTestHost(),
          QStringLiteral("https://") + AppConfig::webSiteHost()};
}

// One check's client: every request goes where the network routes it at that moment.
class RoutedClient : public HttpClient {
public:
  // Keeps a reference, so the network must outlive every client it hands out.
  explicit RoutedClient(TunnelNetwork& network) : _network(network) {}
  // Plain requests always fail here; only streamed GETs are routed.
  QCoro::Task<HttpResult> send(HttpRequest) override {
    co_return HttpResult::failure(QStringLiteral("no route"));
  }
  QCoro::Task<HttpStreamResult> streamGet(HttpStreamRequest request, HttpChunkHandler onChunk) override {
    return _network.streamGet(std::move(request), std::move(onChunk));
  }

private:
  TunnelNetwork& _network;
};

}  // namespace

TunnelNetwork::TunnelNetwork() {
  const QByteArray page("<HTML><HEAD><TITLE>Success</TITLE></HEAD><BODY>Success</BODY></HTML>");
  _tunnel.script(captiveBase(), {FakeHttpClient::answer(200, page)});
  _dead.script(captiveBase(), {FakeHttpClient::hang()});
  _blocked.script(captiveBase(), {FakeHttpClient::failure(QStringLiteral("Network is unreachable"))});
  for (const QString& base : downloadBases()) {
    _tunnel.script(base, {FakeHttpClient::chunked(200, QByteArray(downloadSize, 'x'), 16384, {})});
    _dead.script(base, {FakeHttpClient::hang()});
    _blocked.script(base, {FakeHttpClient::failure(QStringLiteral("Network is unreachable"))});
    _outside.script(base, {FakeHttpClient::answer(200, QByteArray(downloadSize, 'x'))});
  }
  // The loop above scripts only downloads for _outside, so this call gives it a captive answer to
  // start with.
  outside(InternetState::online);
}

// Online answers 200, captive a 302 redirect, offline a failure. The download scripts of _outside
// stay as they were.
void TunnelNetwork::outside(InternetState state) {
  switch (state) {
    case InternetState::online:
      _outside.script(captiveBase(), {FakeHttpClient::answer(200, QByteArray("Success"))});
      break;
    case InternetState::captive:
      _outside.script(captiveBase(), {FakeHttpClient::answer(302)});
      break;
    case InternetState::offline:
      _outside.script(captiveBase(), {FakeHttpClient::failure(QStringLiteral("Network is unreachable"))});
      break;
  }
}

std::unique_ptr<HttpClient> TunnelNetwork::client() {
  return std::make_unique<RoutedClient>(*this);
}

// Works on the log text: entries begin with the page name, so the prefix is enough to pick them
// out.
std::vector<QString> TunnelNetwork::captiveRequests() const {
  std::vector<QString> captive;
  for (const QString& request : _requests)
    if (request.startsWith(QStringLiteral("captive"))) captive.push_back(request);
  return captive;
}

// Any URL that doesn't start with the captive base is logged as a download. The route is fixed
// once per request, so a later change of the service's state doesn't move a stream already under
// way.
QCoro::Task<HttpStreamResult> TunnelNetwork::streamGet(HttpStreamRequest request, HttpChunkHandler onChunk) {
  const QString page =
      request.url.startsWith(captiveBase()) ? QStringLiteral("captive") : QStringLiteral("download");
  FakeHttpClient* route = &_outside;
  QString name = QStringLiteral("outside");
  // The connected state is tested before blocking, so a connected service that also blocks still
  // sends traffic into its tunnel, live or dead.
  if (_service && _service->state() == "connected") {
    const bool carrying = _service->carrying();
    route = carrying ? &_tunnel : &_dead;
    name = carrying ? QStringLiteral("tunnel") : QStringLiteral("dead tunnel");
  } else if (_service && _service->blocking()) {
    route = &_blocked;
    name = QStringLiteral("filters");
  }
  // Logged before the wait, so a request that hangs on the dead tunnel still shows up.
  _requests.push_back(page + QStringLiteral(" via ") + name);
  if (route != &_tunnel) co_return co_await route->streamGet(std::move(request), std::move(onChunk));
  // A local copy keeps the count on the service that carried this request, even if route() sets
  // another one meanwhile. That service must outlive the stream.
  FakeTunnelService* service = _service;
  auto counted = [service, onChunk](const QByteArray& chunk) {
    // Counted before the chunk is handed on, so the handler already sees the tunnel's counter
    // including it. The handler's own result is returned unchanged.
    service->count(chunk.size(), 0);
    return onChunk(chunk);
  };
  co_return co_await route->streamGet(std::move(request), counted);
}

}  // namespace zelmor::testing
