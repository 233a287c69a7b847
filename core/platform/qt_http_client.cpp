#include "core/platform/qt_http_client.h"

#include <zlib.h>
#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QUrl>
#include <variant>

#include "core/runtime/clock.h"
#include "core/runtime/completion.h"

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

// What the client offers to decode. Qt's own decoding is left off: it hands over a corrupt or cut
// stream as a complete answer.
constexpr char acceptedEncodings[] = "gzip, deflate";

// How much of an answer Qt may hold before we have read it.
constexpr qint64 kReadBufferBytes = 256 * 1024;

bool isIdentity(const QByteArray& encoding) {
  return encoding.isEmpty() || encoding.compare("identity", Qt::CaseInsensitive) == 0;
}

// Wire bytes allowed for a body that decodes to at most `maxBodyBytes`: compression can add a few
// bytes per block to data that does not shrink.
qint64 wireBound(const QByteArray& encoding, qint64 maxBodyBytes) {
  return isIdentity(encoding) ? maxBodyBytes : maxBodyBytes + maxBodyBytes / 256 + 64;
}

// The body decoded, or the error text. A stream that is corrupt, ends before its end mark or is
// followed by anything is refused; so is one that decodes past `maxBodyBytes`.
std::variant<QByteArray, QString> decoded(const QByteArray& encoding, const QByteArray& wire,
                                          qint64 maxBodyBytes) {
  if (isIdentity(encoding)) return wire;
  const QByteArray name = encoding.trimmed().toLower();
  int windowBits = 0;
  if (name == "gzip" || name == "x-gzip")
    windowBits = 15 + 16;
  else if (name == "deflate")
    windowBits = 15;  // the zlib format, as HTTP defines it
  else
    return QStringLiteral("the answer's content encoding %1 is not supported")
        .arg(QString::fromLatin1(encoding.left(40)));
  if (wire.isEmpty()) return QByteArray();  // a status without a body

  z_stream stream{};
  if (inflateInit2(&stream, windowBits) != Z_OK) return QStringLiteral("cannot decompress the answer");
  QByteArray body;
  char buffer[16 * 1024];
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(wire.constData()));
  stream.avail_in = static_cast<uInt>(wire.size());
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    body.append(buffer, static_cast<qsizetype>(sizeof buffer - stream.avail_out));
    if (body.size() > maxBodyBytes) {
      inflateEnd(&stream);
      return HttpClient::tooLargeError(maxBodyBytes);
    }
  }
  const bool whole = status == Z_STREAM_END && stream.avail_in == 0;
  inflateEnd(&stream);
  if (status == Z_BUF_ERROR) return QStringLiteral("the compressed answer ends early");
  if (!whole) return QStringLiteral("the compressed answer is corrupt");
  return body;
}

}  // namespace

QNetworkRequest QtHttpClient::makeRequest(const QString& url, const HttpHeaders& headers,
                                          const char* encodings) const {
  QNetworkRequest qtRequest{QUrl(url)};
  qtRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  if (!_options.extraCaCertificates.isEmpty()) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(_options.extraCaCertificates);
    qtRequest.setSslConfiguration(tls);
  }
  bool encodingsGiven = false;
  for (const auto& [name, value] : headers) {
    qtRequest.setRawHeader(headerBytes(name), headerBytes(value));
    encodingsGiven |= name.compare(QStringLiteral("Accept-Encoding"), Qt::CaseInsensitive) == 0;
  }
  if (!encodingsGiven) qtRequest.setRawHeader("Accept-Encoding", encodings);
  return qtRequest;
}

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
  // Qt would put a CR or LF of a value on the wire as it is, starting a header of the peer's choice.
  if (const QString unsafe = unsafeHeaderError(request.headers); !unsafe.isNull())
    co_return HttpResult::failure(unsafe);
  const QNetworkRequest qtRequest = makeRequest(request.url, request.headers, acceptedEncodings);
  QNetworkReply* reply = request.method == HttpRequest::Method::post ? _manager->post(qtRequest, request.body)
                                                                     : _manager->get(qtRequest);
  const QPointer<QNetworkReply> guard(reply);
  // Qt otherwise reads the socket into memory as fast as the peer sends, whenever this thread is
  // busy; a small buffer makes the network layer wait for our reads, so the bound below holds.
  reply->setReadBufferSize(kReadBufferBytes);
  auto finished = Completion<>::make();
  QObject::connect(reply, &QNetworkReply::finished, reply, [finished] { finished->complete(); });
  // A reply deleted with its manager never finishes.
  QObject::connect(reply, &QObject::destroyed, [finished] { finished->complete(); });
  // The body is taken as it arrives, so a long one ends at the bound and is read no further.
  auto body = std::make_shared<QByteArray>();
  auto tooLarge = std::make_shared<bool>(false);
  const qint64 maxBodyBytes = std::max<qint64>(request.maxBodyBytes, 0);
  QObject::connect(reply, &QIODevice::readyRead, reply, [reply, body, tooLarge, maxBodyBytes] {
    if (*tooLarge) return;
    const qint64 bound = wireBound(reply->rawHeader("Content-Encoding"), maxBodyBytes);
    body->append(reply->read(bound - body->size() + 1));
    if (body->size() > bound) {
      *tooLarge = true;
      body->clear();
      reply->abort();
    }
  });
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
  } else if (*tooLarge) {
    result = HttpResult::failure(tooLargeError(maxBodyBytes));
  } else if (*timedOut) {
    result = HttpResult::failure(timeoutError(request.timeout));
  } else {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && endedAsAnswer(reply->error())) {
      const QByteArray encoding = reply->rawHeader("Content-Encoding");
      body->append(reply->readAll());
      if (body->size() > wireBound(encoding, maxBodyBytes)) {
        result = HttpResult::failure(tooLargeError(maxBodyBytes));
      } else {
        std::variant<QByteArray, QString> content = decoded(encoding, *body, maxBodyBytes);
        if (auto* error = std::get_if<QString>(&content))
          result = HttpResult::failure(*error);
        else
          result = HttpResult::answer(status.toInt(), std::get<QByteArray>(std::move(content)));
      }
    } else {
      result = HttpResult::failure(reply->errorString());
    }
  }
  if (guard) guard->deleteLater();
  co_return result;
}

namespace {

// One streamed GET as its signal handlers see it.
struct Stream {
  QPointer<QNetworkReply> reply;
  HttpChunkHandler onChunk;
  HttpHeadersHandler onHeaders;
  HttpStreamPhase phase = HttpStreamPhase::sending;
  std::optional<int> status;
  std::optional<std::pair<HttpStreamPhase, std::chrono::milliseconds>> timedOut;
  bool stopped = false;
  bool ended = false;  // the reply has finished; the caller resumes from the event loop
  std::unique_ptr<ScheduledCall> phaseLimit;
  std::unique_ptr<ScheduledCall> chunkLimit;
  std::shared_ptr<Completion<>> finished = Completion<>::make();
};

// What Qt may hold of a streamed body before the handler has taken it.
constexpr qint64 streamReadBuffer = 64 * 1024;

std::unique_ptr<ScheduledCall> limit(const std::shared_ptr<Stream>& stream, HttpStreamPhase phase,
                                     std::chrono::milliseconds after) {
  return Clock::current().callAfter(after, [weak = std::weak_ptr<Stream>(stream), phase, after] {
    const std::shared_ptr<Stream> stream = weak.lock();
    if (!stream || stream->ended || stream->timedOut || stream->stopped) return;
    stream->timedOut.emplace(phase, after);
    if (stream->reply) stream->reply->abort();
  });
}

// Completes from the event loop, never inside one of the reply's signals: the caller may destroy
// the client, and with it the reply, as soon as it resumes.
void finishLater(const std::shared_ptr<Completion<>>& finished) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [finished] { finished->complete(); }, Qt::QueuedConnection);
}

void takeStatus(Stream& stream) {
  if (stream.status || !stream.reply) return;
  const QVariant status = stream.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) return;
  stream.status = status.toInt();
  if (!stream.onHeaders) return;
  bool known = false;
  const qint64 length = stream.reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
  stream.onHeaders(*stream.status, known && length >= 0 ? std::optional<qint64>(length) : std::nullopt);
}

void handOver(Stream& stream) {
  if (!stream.reply || stream.stopped || stream.timedOut) return;
  const QByteArray chunk = stream.reply->readAll();
  if (chunk.isEmpty()) return;
  if (!stream.onChunk(chunk)) {
    stream.stopped = true;
    stream.phaseLimit.reset();
    stream.chunkLimit.reset();
    stream.reply->abort();
  }
}

}  // namespace

QCoro::Task<HttpStreamResult> QtHttpClient::streamGet(HttpStreamRequest request, HttpChunkHandler onChunk) {
  if (const QString unsafe = unsafeHeaderError(request.headers); !unsafe.isNull())
    co_return HttpStreamResult{std::nullopt, unsafe, false};
  // Without an encoding of the caller's, the chunks are the body's own bytes. HTTP/1.1 only, where
  // the request's being sent is a step of its own.
  QNetworkRequest qtRequest = makeRequest(request.url, request.headers, "identity");
  qtRequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
  QNetworkReply* reply = _manager->get(qtRequest);
  reply->setReadBufferSize(streamReadBuffer);
  auto stream = std::make_shared<Stream>();
  stream->reply = reply;
  stream->onChunk = std::move(onChunk);
  stream->onHeaders = std::move(request.onHeaders);
  stream->phaseLimit = limit(stream, HttpStreamPhase::sending, request.sendTimeout);

  const auto toBody = [stream, bodyTimeout = request.bodyTimeout, chunkTimeout = request.chunkTimeout] {
    if (stream->phase == HttpStreamPhase::body) return;
    stream->phase = HttpStreamPhase::body;
    stream->phaseLimit = limit(stream, HttpStreamPhase::body, bodyTimeout);
    if (chunkTimeout) stream->chunkLimit = limit(stream, HttpStreamPhase::chunk, *chunkTimeout);
  };
  QObject::connect(reply, &QNetworkReply::requestSent, reply,
                   [stream, headersTimeout = request.headersTimeout] {
                     if (stream->phase != HttpStreamPhase::sending) return;
                     stream->phase = HttpStreamPhase::headers;
                     stream->phaseLimit = limit(stream, HttpStreamPhase::headers, headersTimeout);
                   });
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [stream, toBody] {
    takeStatus(*stream);
    if (stream->status) toBody();
  });
  QObject::connect(reply, &QIODevice::readyRead, reply,
                   [stream, toBody, chunkTimeout = request.chunkTimeout] {
                     takeStatus(*stream);
                     toBody();
                     if (stream->stopped || stream->timedOut) return;
                     if (chunkTimeout)
                       stream->chunkLimit = limit(stream, HttpStreamPhase::chunk, *chunkTimeout);
                     handOver(*stream);
                   });
  QObject::connect(reply, &QNetworkReply::finished, reply, [stream] {
    takeStatus(*stream);
    handOver(*stream);
    stream->ended = true;
    finishLater(stream->finished);
  });
  // A reply deleted with its manager never finishes.
  QObject::connect(reply, &QObject::destroyed, [finished = stream->finished] { finishLater(finished); });
  co_await wait(stream->finished);
  stream->phaseLimit.reset();
  stream->chunkLimit.reset();

  HttpStreamResult result{stream->status, {}, stream->stopped};
  const QPointer<QNetworkReply> guard = stream->reply;
  if (stream->timedOut)
    result.error = streamTimeoutError(stream->timedOut->first, stream->timedOut->second);
  else if (!stream->stopped && !guard)
    result.error = QStringLiteral("the request was dropped");
  else if (!stream->stopped && !(result.status && endedAsAnswer(guard->error())))
    result.error = guard->errorString();
  if (guard) guard->deleteLater();
  co_return result;
}

}  // namespace zelmor
