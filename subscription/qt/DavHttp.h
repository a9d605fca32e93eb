#pragma once
// The HTTP half of following an address book: WebDAV requests (PROPFIND, REPORT, GET) through
// QNetworkAccessManager, each asynchronous, with the rules that keep the password and the program
// safe: HTTPS verified against the CA list the caller gives, http:// only to a loopback address,
// Basic authentication sent once the server has asked for it, redirects followed within the same
// host and scheme only, and every response bounded in size and in time.

#include <QByteArray>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "subscription/SyncFailure.h"

class QNetworkAccessManager;

namespace jb {

struct DavLimits {
  // A response not complete this long after its request went out is given up: a server that
  // stops answering, or trickles a byte now and then, is left within this time. Each redirect
  // followed and each retry after a 401 is a request of its own.
  std::chrono::milliseconds timeout{60000};
  // A response body beyond this is given up as TooLarge.
  qint64 maxBody = 64LL * 1024 * 1024;
  int maxRedirects = 5;
};

struct DavResponse {
  int status = 0;   // the HTTP status of the last response (after redirects)
  QByteArray body;  // its body, within maxBody
  QUrl url;         // the URL that gave it, after the redirects followed
};

class DavHttp : public QObject {
  Q_OBJECT

 public:
  // tls carries the CA certificates that HTTPS is verified against: the system's by default; a
  // test hands in its own CA. The program has no switch for it.
  explicit DavHttp(QSslConfiguration tls = QSslConfiguration::defaultConfiguration(),
                   DavLimits limits = {}, QObject* parent = nullptr);
  ~DavHttp() override;

  void SetCredentials(const QString& user, const QString& password);

  // Called once per Send, always from the event loop, never from within Send. failure.kind None:
  // response holds a status the caller reads (207, 200, 404, 403 ...). 401 with the credentials
  // given, or with none set, or offering no Basic, is failure PasswordWrong (status 401); 3xx
  // outside the same scheme, host and port, or beyond maxRedirects, Redirected (host: the
  // target's); a response beyond the limits TooLarge or Timeout; no connection, or one broken
  // before the body was whole, HostNotFound, ConnectionFailed or Certificate; a garbled response
  // BadResponse. Every failure names the host. The body is there only without a failure.
  using Done = std::function<void(const DavResponse& response, const SyncFailure& failure)>;

  // Sends method to url with the Depth header depth (empty: none) and body (an XML request body,
  // Content-Type application/xml; charset=utf-8, or empty). A URL that is not https://, nor
  // http:// to a loopback address, is refused as InsecureAddress without a request. A user or
  // password written into url is dropped: the credentials are SetCredentials' alone.
  void Send(const QByteArray& method, const QUrl& url, const QByteArray& depth,
            const QByteArray& body, Done done);

  // Ends every request in flight; their Done is never called. For the closing of the program and
  // "Abbestellen".
  void AbortAll();
  bool Busy() const;

  // The requests that went out to a server since construction: each retry after a 401 and each
  // redirect followed counts as one.
  std::size_t RequestsSent() const { return sent_; }

  // Whether url may carry the password: https://, or http:// to localhost, 127.0.0.0/8 or ::1.
  static bool IsSafeUrl(const QUrl& url);

 private:
  struct Pending;
  bool HaveCredentials() const { return !user_.isEmpty() || !password_.isEmpty(); }
  void Start(std::shared_ptr<Pending> pending);
  void Finished(const std::shared_ptr<Pending>& pending);
  void Fail(const std::shared_ptr<Pending>& pending, SyncFailureKind kind, std::string detail = {},
            int status = 0);
  void Finish(const std::shared_ptr<Pending>& pending, SyncFailure failure, int status);
  void Detach(const std::shared_ptr<Pending>& pending);
  void Deliver(const std::shared_ptr<Pending>& pending, DavResponse response, SyncFailure failure);

  QNetworkAccessManager* manager_;
  QSslConfiguration tls_;
  DavLimits limits_;
  QString user_;
  QString password_;
  // The servers (scheme, host, port) that asked for Basic authentication this run: their
  // requests carry it from the first, so that a check does not draw a 401 each time.
  QList<QString> basicHosts_;
  std::size_t sent_ = 0;
  QList<std::shared_ptr<Pending>> pending_;
};

}  // namespace jb
