#include "core/platform/qt_http_client.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QUrl>

#include "core/clock.h"
#include "core/completion.h"

namespace zelmor {

namespace {

// A reply that carries an HTTP status is an answer unless the exchange broke down on the way
// (connection lost, TLS failure, a body cut short): Qt reports 4xx and 5xx statuses as errors
// of their own, and those are still answers.
bool endedAsAnswer(QNetworkReply::NetworkError error) {
  switch (error) {
    case QNetworkReply::NoError:
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentReSendError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
      return true;
    default:
      return false;
  }
}

QByteArray headerBytes(const QString& text) {
  QByteArray bytes = text.toUtf8();
  // Qt drops a header whose value is a null array; an empty one must still be sent.
  if (bytes.isNull()) bytes = QByteArray("", 0);
  return bytes;
}

}  // namespace

QtHttpClient::QtHttpClient(Options options)
    : _options(std::move(options)), _manager(std::make_unique<QNetworkAccessManager>()) {
  _manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QtHttpClient::~QtHttpClient() = default;

QList<QSslCertificate> QtHttpClient::certificatesFromFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QSslCertificate::fromData(file.readAll(), QSsl::Pem);
}

QCoro::Task<HttpResult> QtHttpClient::send(HttpRequest request) {
  QNetworkRequest qtRequest{QUrl(request.url)};
  qtRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  if (!_options.extraCaCertificates.isEmpty()) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(_options.extraCaCertificates);
    qtRequest.setSslConfiguration(tls);
  }
  for (const auto& [name, value] : request.headers)
    qtRequest.setRawHeader(headerBytes(name), headerBytes(value));

  QNetworkReply* reply = request.method == HttpRequest::Method::post ? _manager->post(qtRequest, request.body)
                                                                     : _manager->get(qtRequest);
  const QPointer<QNetworkReply> guard(reply);
  auto finished = Completion<>::make();
  QObject::connect(reply, &QNetworkReply::finished, reply, [finished] { finished->complete(); });
  // A reply deleted with its manager never finishes.
  QObject::connect(reply, &QObject::destroyed, [finished] { finished->complete(); });
  auto timedOut = std::make_shared<bool>(false);
  {
    const auto expiry = Clock::current().callAfter(request.timeout, [guard, timedOut] {
      *timedOut = true;
      if (guard) guard->abort();
    });
    co_await wait(finished);
  }

  HttpResult result;
  if (!guard) {
    result = HttpResult::failure(QStringLiteral("the request was dropped"));
  } else if (*timedOut) {
    result = HttpResult::failure(timeoutError(request.timeout));
  } else {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && endedAsAnswer(reply->error()))
      result = HttpResult::answer(status.toInt(), reply->readAll());
    else
      result = HttpResult::failure(reply->errorString());
  }
  if (guard) guard->deleteLater();
  co_return result;
}

}  // namespace zelmor
