#include "subscription/qt/DavHttp.h"

#include <QAuthenticator>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace jb {

namespace {

#ifdef JB_VERSION
constexpr char kUserAgent[] = "Jahresbote/" JB_VERSION;
#else
constexpr char kUserAgent[] = "Jahresbote";
#endif

constexpr qint64 kReadBuffer = 1024 * 1024;

// The server a remembered Basic authentication belongs to: the password goes to nothing else.
QString ServerKey(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  const int port = url.port(scheme == QLatin1String("https") ? 443 : 80);
  return scheme + QLatin1String("://") + url.host().toLower() + QLatin1Char(':') +
         QString::number(port);
}

bool SameServer(const QUrl& a, const QUrl& b) {
  return ServerKey(a) == ServerKey(b);
}

// Whether a WWW-Authenticate header offers Basic. Qt joins repeated headers with commas or line
// breaks, and the parameters of a challenge are comma-separated too, so each piece is a challenge
// of its own only where it starts with a scheme name.
bool OffersBasic(const QByteArray& header) {
  QByteArray all = header.toLower();
  all.replace('\n', ',');
  for (const QByteArray& piece : all.split(',')) {
    const QByteArray challenge = piece.trimmed();
    if (challenge == "basic" || challenge.startsWith("basic "))
      return true;
  }
  return false;
}

bool IsRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string Utf8(const QString& text) {
  return text.toUtf8().toStdString();
}

SyncFailureKind FailureOf(QNetworkReply::NetworkError error) {
  switch (error) {
    case QNetworkReply::HostNotFoundError:
      return SyncFailureKind::HostNotFound;
    case QNetworkReply::SslHandshakeFailedError:
      return SyncFailureKind::Certificate;
    case QNetworkReply::TimeoutError:
      return SyncFailureKind::Timeout;
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::ProtocolInvalidOperationError:
      return SyncFailureKind::BadResponse;
    default:
      return SyncFailureKind::ConnectionFailed;
  }
}

}  // namespace

struct DavHttp::Pending {
  QByteArray method;
  QUrl url;
  QByteArray depth;
  QByteArray body;
  Done done;

  int redirects = 0;
  bool withAuth = false;  // the request in flight carries Authorization
  QNetworkReply* reply = nullptr;
  QByteArray received;
  QString sslError;  // the first verification error Qt reported for the request in flight
  bool cancelled = false;
};

DavHttp::DavHttp(QSslConfiguration tls, DavLimits limits, QObject* parent)
    : QObject(parent),
      manager_(new QNetworkAccessManager(this)),
      tls_(std::move(tls)),
      limits_(limits) {
  // A certificate that fails verification is an error the user sees, never a question.
  tls_.setPeerVerifyMode(QSslSocket::VerifyPeer);
  // Qt would otherwise retry the request with whatever the slot fills in, or with credentials it
  // cached; a slot that fills in nothing leaves the 401 to us.
  connect(manager_, &QNetworkAccessManager::authenticationRequired, this,
          [](QNetworkReply*, QAuthenticator*) {});
  connect(manager_, &QNetworkAccessManager::proxyAuthenticationRequired, this,
          [](const QNetworkProxy&, QAuthenticator*) {});
}

DavHttp::~DavHttp() {
  AbortAll();
}

void DavHttp::SetCredentials(const QString& user, const QString& password) {
  user_ = user;
  password_ = password;
}

bool DavHttp::IsSafeUrl(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty())
    return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https"))
    return true;
  if (scheme != QLatin1String("http"))
    return false;
  const QString host = url.host().toLower();
  if (host == QLatin1String("localhost"))
    return true;
  // A name is taken as an address only where it is one: "127.0.0.1.example.org" is not.
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

void DavHttp::Send(const QByteArray& method, const QUrl& url, const QByteArray& depth,
                   const QByteArray& body, Done done) {
  auto pending = std::make_shared<Pending>();
  pending->method = method;
  // The password comes from SetCredentials alone, and only once the server asked for it; one
  // written into the address would go out with Qt's own authentication instead.
  pending->url = url.adjusted(QUrl::RemoveUserInfo);
  pending->depth = depth;
  pending->body = body;
  pending->done = std::move(done);
  pending_.append(pending);

  if (!IsSafeUrl(pending->url)) {
    SyncFailure failure;
    failure.kind = SyncFailureKind::InsecureAddress;
    failure.host = Utf8(pending->url.host());
    DavResponse response;
    response.url = pending->url;
    Deliver(pending, std::move(response), std::move(failure));
    return;
  }
  Start(pending);
}

void DavHttp::Start(std::shared_ptr<Pending> pending) {
  QNetworkRequest request(pending->url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  request.setSslConfiguration(tls_);
  request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(kUserAgent));
  if (!pending->depth.isEmpty())
    request.setRawHeader("Depth", pending->depth);
  if (!pending->body.isEmpty())
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArray("application/xml; charset=utf-8"));
  pending->withAuth = HaveCredentials() && basicHosts_.contains(ServerKey(pending->url));
  if (pending->withAuth)
    request.setRawHeader("Authorization",
                         "Basic " + (user_ + QLatin1Char(':') + password_).toUtf8().toBase64());

  QNetworkReply* reply = pending->method == "GET"
                             ? manager_->get(request)
                             : manager_->sendCustomRequest(request, pending->method, pending->body);
  ++sent_;
  // Qt reads the socket on a thread of its own and would otherwise take in all a server sends
  // while this thread is busy elsewhere; with a bound it stops reading until the body is taken.
  reply->setReadBufferSize(std::min<qint64>(limits_.maxBody + 1, kReadBuffer));
  pending->reply = reply;
  pending->received.clear();
  pending->sslError.clear();

  connect(reply, &QNetworkReply::metaDataChanged, this, [this, pending, reply] {
    if (pending->reply != reply)
      return;
    bool known = false;
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && length > limits_.maxBody)
      Fail(pending, SyncFailureKind::TooLarge);
  });
  connect(reply, &QNetworkReply::readyRead, this, [this, pending, reply] {
    if (pending->reply != reply)
      return;
    // Taken out as it comes so that Qt holds no more than one arrival beyond the limit.
    pending->received += reply->readAll();
    if (pending->received.size() > limits_.maxBody)
      Fail(pending, SyncFailureKind::TooLarge);
  });
  connect(reply, &QNetworkReply::sslErrors, this, [pending, reply](const QList<QSslError>& errors) {
    if (pending->reply == reply && pending->sslError.isEmpty() && !errors.isEmpty())
      pending->sslError = errors.first().errorString();
  });
  connect(reply, &QNetworkReply::finished, this, [this, pending, reply] {
    if (pending->reply == reply)
      Finished(pending);
  });
  // From the request's start, not from the last byte: a server that trickles a byte now and then
  // is given up as surely as one that is silent.
  QTimer::singleShot(limits_.timeout, reply, [this, pending, reply] {
    if (pending->reply == reply)
      Fail(pending, SyncFailureKind::Timeout);
  });
}

void DavHttp::Finished(const std::shared_ptr<Pending>& pending) {
  QNetworkReply* reply = pending->reply;
  pending->received += reply->readAll();
  if (pending->received.size() > limits_.maxBody) {
    Fail(pending, SyncFailureKind::TooLarge);
    return;
  }
  const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
  // Qt's errors from 200 on are the HTTP status told over again, which the caller reads itself;
  // those below, and the protocol's, mean the response did not come whole, even where its status
  // line did: a body cut short is no answer.
  const QNetworkReply::NetworkError error = reply->error();
  const bool transportFailed =
      (error != QNetworkReply::NoError && error < 200) || (error >= 300 && error < 400);
  if (status == 0 || transportFailed) {
    Fail(pending, FailureOf(error),
         Utf8(pending->sslError.isEmpty() ? reply->errorString() : pending->sslError));
    return;
  }

  if (status == 401) {
    const bool haveCredentials = !user_.isEmpty() || !password_.isEmpty();
    if (!pending->withAuth && haveCredentials &&
        OffersBasic(reply->rawHeader("WWW-Authenticate"))) {
      basicHosts_.append(ServerKey(pending->url));
      Detach(pending);
      Start(pending);
      return;
    }
    Fail(pending, SyncFailureKind::PasswordWrong, {}, status);
    return;
  }

  if (IsRedirect(status) && reply->hasRawHeader("Location")) {
    const QUrl target = pending->url.resolved(QUrl::fromEncoded(reply->rawHeader("Location")))
                            .adjusted(QUrl::RemoveUserInfo);
    if (!SameServer(target, pending->url) || !target.isValid()) {
      SyncFailure failure;
      failure.kind = SyncFailureKind::Redirected;
      failure.host = Utf8(target.host());
      failure.status = status;
      failure.detail = Utf8(target.toDisplayString());
      Finish(pending, std::move(failure), status);
      return;
    }
    if (pending->redirects >= limits_.maxRedirects) {
      SyncFailure failure;
      failure.kind = SyncFailureKind::Redirected;
      failure.host = Utf8(target.host());
      failure.status = status;
      failure.detail = "zu viele Weiterleitungen";
      Finish(pending, std::move(failure), status);
      return;
    }
    // The method and the body stay, for 303 too: a WebDAV server that moved a collection expects
    // the PROPFIND at the new place, not a GET.
    ++pending->redirects;
    pending->url = target;
    Detach(pending);
    Start(pending);
    return;
  }

  Finish(pending, SyncFailure{}, status);
}

void DavHttp::Fail(const std::shared_ptr<Pending>& pending, SyncFailureKind kind,
                   std::string detail, int status) {
  SyncFailure failure;
  failure.kind = kind;
  failure.host = Utf8(pending->url.host());
  failure.status = status;
  failure.detail = std::move(detail);
  Finish(pending, std::move(failure), status);
}

void DavHttp::Finish(const std::shared_ptr<Pending>& pending, SyncFailure failure, int status) {
  DavResponse response;
  response.status = status;
  response.url = pending->url;
  if (failure.kind == SyncFailureKind::None)
    response.body = std::move(pending->received);
  pending->received.clear();
  Detach(pending);
  Deliver(pending, std::move(response), std::move(failure));
}

void DavHttp::Detach(const std::shared_ptr<Pending>& pending) {
  QNetworkReply* reply = pending->reply;
  if (reply == nullptr)
    return;
  pending->reply = nullptr;
  // Disconnected first: abort() would otherwise come back here through finished.
  disconnect(reply, nullptr, this, nullptr);
  if (reply->isRunning())
    reply->abort();
  reply->deleteLater();
}

void DavHttp::Deliver(const std::shared_ptr<Pending>& pending, DavResponse response,
                      SyncFailure failure) {
  // Queued even where the answer is known at once, so that a caller never sees its Done inside
  // Send, nor inside a signal of Qt's that it may be handling itself.
  QMetaObject::invokeMethod(
      this,
      [this, pending, response = std::move(response), failure = std::move(failure)] {
        if (pending->cancelled)
          return;
        pending_.removeOne(pending);
        Done done = std::move(pending->done);
        done(response, failure);
      },
      Qt::QueuedConnection);
}

void DavHttp::AbortAll() {
  const QList<std::shared_ptr<Pending>> all = std::exchange(pending_, {});
  for (const std::shared_ptr<Pending>& pending : all) {
    pending->cancelled = true;
    Detach(pending);
    pending->done = nullptr;
  }
}

bool DavHttp::Busy() const {
  return !pending_.isEmpty();
}

}  // namespace jb
