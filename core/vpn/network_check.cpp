/*
 * Probes the network with small HTTP downloads, in two ways. One fetches a detection page and
 * sorts the answer into online, captive or offline; the other asks whether enough bytes arrive
 * from one of two addresses. Each request gets its own client, from the installed factory if there
 * is one, and an exception during a request does not reach the caller.
 */
#include "core/vpn/network_check.h"

#include <QStringList>

#include "core/app_config.h"
#include "core/app_log.h"
#include "core/platform/qt_http_client.h"

namespace zelmor {

namespace {

NetworkCheck::ClientFactory& installedFactory() {
  static NetworkCheck::ClientFactory factory;
  return factory;
}

std::unique_ptr<HttpClient> makeQtClient() {
  QtHttpClient::Options options;
  const QString caFile = AppConfig::probeCaCertificates();
  if (!caFile.isEmpty()) {
    options.extraCaCertificates = QtHttpClient::certificatesFromFile(caFile);
    // A file that yields no certificates is only logged; the client is then made without extra
    // ones.
    if (options.extraCaCertificates.isEmpty())
      AppLog::quietFailure(QStringLiteral("NetworkCheck"), QStringLiteral("reading ") + caFile,
                           QStringLiteral("no certificates"));
  }
  return std::make_unique<QtHttpClient>(std::move(options));
}

// Returns null when an installed factory does, so both probes check before use.
std::unique_ptr<HttpClient> makeClient() {
  const NetworkCheck::ClientFactory& factory = installedFactory();
  return factory ? factory() : makeQtClient();
}

}  // namespace

// Plain http lets a portal answer in the page's place; over https its answer would fail the
// certificate check.
QString NetworkCheck::captivePortalUrl() {
  return QStringLiteral("http://%1/hotspot-detect.html").arg(AppConfig::captivePortalHost());
}

QString NetworkCheck::speedTestUrl() {
  return QStringLiteral("https://%1/__down?bytes=65536").arg(AppConfig::speedTestHost());
}

QString NetworkCheck::webSiteUrl() {
  return QStringLiteral("https://%1/").arg(AppConfig::webSiteHost());
}

QCoro::Task<InternetState> NetworkCheck::internet(std::chrono::milliseconds timeout) {
  try {
    std::unique_ptr<HttpClient> client = makeClient();
    if (!client) co_return InternetState::offline;
    HttpStreamRequest request;
    request.url = captivePortalUrl();
    request.headers = {{QStringLiteral("connection"), QStringLiteral("close")}};
    request.sendTimeout = request.headersTimeout = request.bodyTimeout = timeout;
    QByteArray body;
    bool tooLong = false;
    const HttpStreamResult result = co_await client->streamGet(request, [&](const QByteArray& chunk) {
      // Checked before appending, so body never grows past captiveBodyLimit. Returning false ends
      // the transfer, and tooLong rules out online.
      if (body.size() + chunk.size() > captiveBodyLimit) {
        tooLong = true;
        return false;
      }
      body += chunk;
      return true;
    });
    client.reset();
    // No status means no answer, hence offline; an answer that is not the detection page, such as
    // a 404, becomes captive below.
    if (!result.ok() || !result.status) co_return InternetState::offline;
    const bool detectionPage =
        !tooLong && *result.status == 200 && QString::fromLocal8Bit(body).contains(QStringLiteral("Success"));
    co_return detectionPage ? InternetState::online : InternetState::captive;
  } catch (...) {
    co_return InternetState::offline;
  }
}

// Returns the bytes that arrived even when the request throws midway: count lives outside the try,
// so a transfer that breaks after enoughBytes still passes.
QCoro::Task<qint64> NetworkCheck::_download(QString url) {
  qint64 count = 0;
  try {
    std::unique_ptr<HttpClient> client = makeClient();
    if (!client) co_return count;
    HttpStreamRequest request;
    request.url = std::move(url);
    request.headers = {{QStringLiteral("cache-control"), QStringLiteral("no-cache")}};
    request.sendTimeout = request.headersTimeout = request.bodyTimeout = downloadTimeout;
    request.chunkTimeout = downloadTimeout;
    co_await client->streamGet(request, [&count](const QByteArray& chunk) {
      count += chunk.size();
      return count < enoughBytes;
    });
  } catch (...) {
  }
  co_return count;
}

// The second address is tried only when the first brought too few bytes, so one unreachable host
// does not fail the check.
QCoro::Task<bool> NetworkCheck::carriesTraffic() {
  const QStringList urls{speedTestUrl(), webSiteUrl()};
  for (const QString& url : urls) {
    const qint64 bytes = co_await _download(url);
    if (bytes >= enoughBytes) co_return true;
  }
  co_return false;
}

void NetworkCheck::setClientFactoryForTesting(ClientFactory factory) {
  installedFactory() = std::move(factory);
}

void NetworkCheck::resetForTesting() {
  installedFactory() = {};
}

}  // namespace zelmor
