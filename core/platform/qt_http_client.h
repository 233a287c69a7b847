#pragma once

#include <QList>
#include <QSslCertificate>
#include <memory>

#include "core/platform/http_client.h"

class QNetworkAccessManager;
class QNetworkRequest;

namespace zelmor {

// The HTTP client over Qt Network. The time-outs run on the current clock: Qt's own transfer
// time-out restarts with every byte, so a server that trickles its answer would hold a call
// forever. Destroying the client aborts what it still has open. Event-loop thread only.
class QtHttpClient : public HttpClient {
public:
  struct Options {
    // Trusted for TLS in addition to the system's certificate authorities.
    QList<QSslCertificate> extraCaCertificates;
  };

  explicit QtHttpClient(Options options = {});
  ~QtHttpClient() override;
  QtHttpClient(const QtHttpClient&) = delete;
  QtHttpClient& operator=(const QtHttpClient&) = delete;

  QCoro::Task<HttpResult> send(HttpRequest request) override;
  QCoro::Task<HttpStreamResult> streamGet(HttpStreamRequest request, HttpChunkHandler onChunk) override;

  // The certificates of a PEM file; a missing, unreadable or empty file gives none.
  static QList<QSslCertificate> certificatesFromFile(const QString& path);

private:
  QNetworkRequest makeRequest(const QString& url, const HttpHeaders& headers, const char* encodings) const;

  Options _options;
  std::unique_ptr<QNetworkAccessManager> _manager;
};

}  // namespace zelmor
