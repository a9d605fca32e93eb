// The HTTP layer against a scripted server on loopback (dav_test_server.py), which logs every
// request it gets: what went out, how often and with which headers is read from that log, not
// from the client's own account.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "subscription/qt/DavHttp.h"
#include "tests/fakes/TempDir.h"
#include "tests/subscription/qt/LoopbackServer.h"

namespace jb {
namespace {

using std::chrono::milliseconds;
using test::LoopbackServer;
using test::TempDir;
using test::TestCertificates;

// The char literals are UTF-8, so the tests turn them into QString with fromUtf8; fromLatin1 would
// make two characters of the ä.
constexpr char kUser[] = "anna";
// In Basic credentials the first colon ends the user name, so a password may hold one where a user
// name may not.
constexpr char kPassword[] = "gehe:im-Pässwort";  // a colon and a letter beyond ASCII

// Spins the event loop until until() holds or timeout passes; whether it held.
template <typename Predicate>
bool RunUntil(Predicate until, milliseconds timeout = milliseconds(20000)) {
  // The condition is looked at before the clock, so a condition that already holds succeeds even
  // with a timeout of zero.
  QElapsedTimer clock;
  clock.start();
  while (!until()) {
    if (clock.elapsed() > timeout.count())
      return false;
    // Without WaitForMoreEvents this returns as soon as nothing is pending, so the loop polls. The
    // 20 ms bound how long a steady stream of events can keep until() and the clock from being
    // looked at.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// What the Done callback reported. calls tells "not yet" (0) from "once" (1) and from a repeated
// call; response and failure hold the values of the latest call.
struct Outcome {
  int calls = 0;
  DavResponse response;
  SyncFailure failure;
};

// GoogleTest builds a new fixture for each test, so each starts with its own directory, an empty
// log and no server until StartServer is called.
class DavHttpTest : public ::testing::Test {
 protected:
  // The server over http, or over HTTPS with the test's certificate.
  void StartServer(bool tls = false, qint64 big = 256LL * 1024 * 1024) {
    // LoopbackServer puts the port it picked in place of "{port}". The log lies in the fixture's
    // directory, where Log() reads it.
    std::vector<std::string> args = {
        JB_DAV_TEST_SERVER, "--port", "{port}",     "--log",   dir_.File("requests.log"),
        "--user",           kUser,    "--password", kPassword, "--big",
        std::to_string(big)};
    if (tls) {
      certificates_.emplace(dir_.Path());
      // The ASSERT macros leave the function with a plain return, which is why StartServer returns
      // void.
      ASSERT_TRUE(certificates_->Made()) << certificates_->Error();
      args.insert(args.end(),
                  {"--cert", certificates_->CertFile(), "--key", certificates_->KeyFile()});
    }
    // The constructor blocks until the port accepts a connection, so a test may send at once after
    // StartServer. It makes up to three attempts with 15 s each by default, and Started() is false
    // if none came up.
    server_.emplace(test::SystemPython3(), args, dir_.Path());
    ASSERT_TRUE(server_->Started()) << server_->ErrorLog();
  }

  // Needs StartServer to have run, since the port comes from server_.
  QUrl Url(const QString& path, const QString& host = QStringLiteral("127.0.0.1"),
           const QString& scheme = QStringLiteral("http")) const {
    QUrl url;
    url.setScheme(scheme);
    url.setHost(host);
    url.setPort(server_->Port());
    url.setPath(path);
    return url;
  }

  // Sends and waits for Done; a second call of Done within the next turns of the loop shows.
  // stall keeps this thread from the event loop for a while after Send, as a busy program would.
  Outcome Run(DavHttp& http, const QUrl& url, const QByteArray& method = "PROPFIND",
              const QByteArray& depth = "0", const QByteArray& body = {},
              milliseconds stall = milliseconds(0)) {
    // Shared with the callback: should Done come only after Run gave up waiting, it still writes
    // to a living Outcome and not to a stack frame that is gone.
    auto outcome = std::make_shared<Outcome>();
    http.Send(method, url, depth, body,
              [outcome](const DavResponse& response, const SyncFailure& failure) {
                ++outcome->calls;
                outcome->response = response;
                outcome->failure = failure;
              });
    // Callers may rely on Send returning before Done runs, even for an address refused at once;
    // the result has to come from the event loop.
    EXPECT_EQ(outcome->calls, 0) << "Done called within Send";
    std::this_thread::sleep_for(stall);
    EXPECT_TRUE(RunUntil([&] { return outcome->calls > 0; })) << "no Done for " << Text(url);
    // One more turn of the loop, so that a second Done already queued is counted by the check
    // below.
    QCoreApplication::processEvents();
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_FALSE(http.Busy());
    return *outcome;
  }

  // The requests the server logged, in order; entries of the big bodies' byte counts apart.
  std::vector<QJsonObject> Requests() const {
    // Entries with a "method" are requests; the byte counts have "path" and "sent" instead. Each
    // call reads the whole log anew, so tests compare sizes before and after, or keep one copy.
    std::vector<QJsonObject> requests;
    for (const QJsonObject& entry : Log())
      if (entry.contains(QStringLiteral("method")))
        requests.push_back(entry);
    return requests;
  }

  std::vector<QJsonObject> Log() const {
    std::vector<QJsonObject> entries;
    // A log that cannot be opened, such as one not yet written, counts as empty, so waiting tests
    // can simply ask again.
    QFile file(QString::fromStdString(dir_.File("requests.log")));
    if (!file.open(QIODevice::ReadOnly))
      return entries;
    // The newline at the end of the log yields an empty last piece, which is skipped. A line that
    // does not parse, say one half written, becomes an empty object, which Requests() leaves out
    // for want of a "method".
    for (const QByteArray& line : file.readAll().split('\n'))
      if (!line.isEmpty())
        entries.push_back(QJsonDocument::fromJson(line).object());
    return entries;
  }

  static std::string Text(const QUrl& url) { return url.toString().toStdString(); }
  // Gives an empty string for a missing key, for null and for any value that is not a string. A
  // test that has to tell these apart must look at the value itself.
  static QString Str(const QJsonObject& entry, const char* key) {
    return entry.value(QLatin1String(key)).toString();
  }
  // Both a missing key and a logged null count as no header.
  static bool HasAuthorization(const QJsonObject& entry) {
    return entry.value(QStringLiteral("authorization")).isString();
  }
  // The joined text is encoded as UTF-8 before Base64, so this also pins the charset in which the
  // client sends the ä.
  static QString ExpectedAuthorization() {
    return QStringLiteral("Basic ") +
           QString::fromLatin1(
               (QString::fromUtf8(kUser) + ':' + QString::fromUtf8(kPassword)).toUtf8().toBase64());
  }

  // Members go in reverse order: the server is killed first, and the directory holding its log and
  // certificate files is destroyed last.
  TempDir dir_;
  std::optional<TestCertificates> certificates_;
  std::optional<LoopbackServer> server_;
};

TEST(DavHttpSafeUrl, OnlyHttpsOrLoopbackHttpMayCarryThePassword) {
  const struct {
    const char* url;
    bool safe;
  } cases[] = {
      {"https://cloud.example.org/remote.php/dav", true},
      {"http://cloud.example.org/remote.php/dav", false},
      {"HTTP://LOCALHOST:5232/", true},
      {"http://127.0.0.1:5232/", true},
      {"http://127.200.3.4/", true},
      {"http://[::1]:5232/", true},
      {"http://127.0.0.1.example.org/", false},
      {"http://localhost.example.org/", false},
      {"http://10.0.0.1/", false},
      {"http://0.0.0.0/", false},
      {"ftp://127.0.0.1/", false},
      {"file:///home/anna/kontakte", false},
      {"https:///no-host", false},
  };
  for (const auto& row : cases)
    EXPECT_EQ(DavHttp::IsSafeUrl(QUrl(QString::fromLatin1(row.url))), row.safe) << row.url;
}

TEST_F(DavHttpTest, InsecureAddressIsRefusedWithoutARequest) {
  DavHttp http;
  http.SetCredentials(QString::fromUtf8(kUser), QString::fromUtf8(kPassword));
  // No server is started here, so the client's own count has to show that nothing went out. The
  // refusal still arrives through Done.
  const Outcome outcome = Run(http, QUrl(QStringLiteral("http://cloud.example.org/dav/")));
  EXPECT_EQ(outcome.failure.kind, SyncFailureKind::InsecureAddress);
  EXPECT_EQ(outcome.failure.host, "cloud.example.org");
  EXPECT_EQ(http.RequestsSent(), 0U);
}

TEST_F(DavHttpTest, RequestCarriesMethodHeadersAndBodyButNoPasswordUnasked) {
  StartServer();
  DavHttp http;
  http.SetCredentials(QString::fromUtf8(kUser), QString::fromUtf8(kPassword));
  const QByteArray body = "<d:propfind xmlns:d=\"DAV:\"><d:prop><d:getetag/></d:prop></d:propfind>";
  // Credentials are set, yet /ok does not ask for them; the loop over the log below relies on
  // that.
  const Outcome propfind = Run(http, Url(QStringLiteral("/ok")), "PROPFIND", "1", body);
  EXPECT_EQ(propfind.failure.kind, SyncFailureKind::None);
  EXPECT_EQ(propfind.response.status, 207);
  EXPECT_TRUE(propfind.response.body.contains("<d:multistatus")) << propfind.response.body.data();
  EXPECT_EQ(propfind.response.url, Url(QStringLiteral("/ok")));

  // An empty depth stands for no Depth header, and no body means no Content-Type either.
  const Outcome get = Run(http, Url(QStringLiteral("/ok")), "GET", {});
  EXPECT_EQ(get.response.status, 207);

  const std::vector<QJsonObject> requests = Requests();
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_EQ(Str(requests[0], "method"), QStringLiteral("PROPFIND"));
  EXPECT_EQ(Str(requests[0], "depth"), QStringLiteral("1"));
  EXPECT_EQ(Str(requests[0], "content_type"), QStringLiteral("application/xml; charset=utf-8"));
  EXPECT_EQ(Str(requests[0], "body"), QString::fromUtf8(body));
  EXPECT_EQ(Str(requests[1], "method"), QStringLiteral("GET"));
  // isNull() is false for a key that is absent, so this also requires the server to log the
  // missing header as an explicit null.
  EXPECT_TRUE(requests[1].value(QStringLiteral("depth")).isNull());
  EXPECT_TRUE(requests[1].value(QStringLiteral("content_type")).isNull());
  for (const QJsonObject& request : requests) {
    // JB_VERSION has to be a string literal, as the compiler joins it to the text before it.
    EXPECT_EQ(Str(request, "user_agent"), QStringLiteral("Jahresbote/" JB_VERSION));
    EXPECT_FALSE(HasAuthorization(request)) << "the password went out before it was asked for";
  }
  EXPECT_EQ(http.RequestsSent(), 2U);
}

TEST_F(DavHttpTest, StatusesOtherThanAuthAndRedirectsAreTheCallersToRead) {
  StartServer();
  DavHttp http;
  for (const int status : {404, 403, 503}) {
    const Outcome outcome =
        Run(http, Url(QStringLiteral("/status/") + QString::number(status)), "REPORT");
    // A 404 is no failure at this layer: kind stays None, and the caller has to read the status.
    // The body is handed over as well.
    EXPECT_EQ(outcome.failure.kind, SyncFailureKind::None) << status;
    EXPECT_EQ(outcome.response.status, status);
    EXPECT_EQ(outcome.response.body, QByteArray("status body"));
  }
}

TEST_F(DavHttpTest, BasicIsSentOnceAskedForAndFromTheFirstRequestAfterwards) {
  StartServer();
  DavHttp http;
  http.SetCredentials(QString::fromUtf8(kUser), QString::fromUtf8(kPassword));

  // Two requests: the first without the password is answered with 401, the second carries it.
  const Outcome first = Run(http, Url(QStringLiteral("/auth")));
  EXPECT_EQ(first.failure.kind, SyncFailureKind::None);
  EXPECT_EQ(first.response.status, 207);
  EXPECT_EQ(http.RequestsSent(), 2U);

  // Another path on the same server needs no second challenge, so the count rises by one, from 2
  // to 3.
  const Outcome second = Run(http, Url(QStringLiteral("/auth/addressbook")));
  EXPECT_EQ(second.response.status, 207);
  EXPECT_EQ(http.RequestsSent(), 3U);

  // Another host name is another server, even where it reaches the same one.
  const Outcome other = Run(http, Url(QStringLiteral("/auth"), QStringLiteral("localhost")));
  EXPECT_EQ(other.response.status, 207);
  EXPECT_EQ(http.RequestsSent(), 5U);

  const std::vector<QJsonObject> requests = Requests();
  ASSERT_EQ(requests.size(), 5U);
  // In the order sent: /auth unasked, /auth with the password, /auth/addressbook with it at once,
  // then localhost unasked and with it.
  const bool authorized[] = {false, true, true, false, true};
  for (std::size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(HasAuthorization(requests[i]), authorized[i]) << "request " << i;
    if (authorized[i]) {
      EXPECT_EQ(Str(requests[i], "authorization"), ExpectedAuthorization()) << "request " << i;
    }
  }
}

TEST_F(DavHttpTest, RefusedOrMissingPasswordIsPasswordWrong) {
  StartServer();
  const struct {
    const char* name;
    const char* path;
    // Decides how far the exchange gets. A wrong password is tried once and the second 401 ends
    // it, giving 2 requests; with no credentials, or with no Basic on offer, the first 401 is
    // final, giving 1.
    std::optional<QString> password;  // none: no credentials set
    std::size_t requests;
  } cases[] = {
      {"wrong password", "/auth", QStringLiteral("falsch"), 2},
      {"no credentials", "/auth", std::nullopt, 1},
      {"Digest only", "/digest", QString::fromUtf8(kPassword), 1},
  };
  for (const auto& row : cases) {
    // A new client for each row, so nothing learned about this server in an earlier row carries
    // over.
    DavHttp http;
    if (row.password)
      http.SetCredentials(QString::fromUtf8(kUser), *row.password);
    // The rows share one server and one log, so only the growth of the log belongs to this row.
    const std::size_t before = Requests().size();
    const Outcome outcome = Run(http, Url(QString::fromLatin1(row.path)));
    EXPECT_EQ(outcome.failure.kind, SyncFailureKind::PasswordWrong) << row.name;
    EXPECT_EQ(outcome.failure.status, 401) << row.name;
    EXPECT_EQ(outcome.failure.host, "127.0.0.1") << row.name;
    EXPECT_EQ(http.RequestsSent(), row.requests) << row.name;
    EXPECT_EQ(Requests().size() - before, row.requests) << row.name;
  }
}

TEST_F(DavHttpTest, CredentialsInTheAddressNeverGoOut) {
  StartServer();
  DavHttp http;
  QUrl url = Url(QStringLiteral("/auth"));
  url.setUserName(QString::fromUtf8(kUser));
  url.setPassword(QString::fromUtf8(kPassword));
  // SetCredentials is not called: the user and password within the URL must not serve in its
  // place, so the 401 stays unanswered after a single request.
  const Outcome outcome = Run(http, url);
  EXPECT_EQ(outcome.failure.kind, SyncFailureKind::PasswordWrong);
  ASSERT_EQ(Requests().size(), 1U);
  EXPECT_FALSE(HasAuthorization(Requests()[0]));
}

TEST_F(DavHttpTest, ResponseNotCompleteInTimeIsTimeout) {
  StartServer();
  // /trickle sends a byte every 0.2 s: a limit on silence alone would wait for it for ever.
  for (const char* path : {"/hang", "/trickle"}) {
    DavLimits limits;
    limits.timeout = milliseconds(1000);
    // The TLS configuration is the default one, passed just to reach the second parameter, the
    // limits.
    DavHttp http(QSslConfiguration::defaultConfiguration(), limits);
    const Outcome outcome = Run(http, Url(QString::fromLatin1(path)), "GET");
    EXPECT_EQ(outcome.failure.kind, SyncFailureKind::Timeout) << path;
    EXPECT_EQ(outcome.failure.host, "127.0.0.1") << path;
  }
}

TEST_F(DavHttpTest, BodyBeyondTheLimitIsGivenUpEarly) {
  constexpr qint64 kOffered = 256LL * 1024 * 1024;
  StartServer(false, kOffered);
  DavLimits limits;
  // 1 MiB allowed against 256 MiB offered, so a client that read on would stand out clearly in the
  // server's count.
  limits.maxBody = 1024 * 1024;
  for (const char* path : {"/big", "/big-declared"}) {
    DavHttp http(QSslConfiguration::defaultConfiguration(), limits);
    // While this thread sleeps, Qt's own goes on reading: it must not take in all it is sent.
    const Outcome outcome =
        Run(http, Url(QString::fromLatin1(path)), "GET", {}, {}, milliseconds(500));
    EXPECT_EQ(outcome.failure.kind, SyncFailureKind::TooLarge) << path;
    // What was read before the limit was passed is dropped, so no caller can take a cut-off body
    // for a whole one.
    EXPECT_TRUE(outcome.response.body.isEmpty()) << path;
    // The server's count of what it could send before the client left.
    std::optional<qint64> sent;
    // The count may reach the log after Done, so this polls for it. It reads Log(), as Requests()
    // leaves such entries out, and RunUntil keeps the client's events running meanwhile.
    ASSERT_TRUE(RunUntil([&] {
      for (const QJsonObject& entry : Log())
        if (Str(entry, "path") == QLatin1String(path) && entry.contains(QStringLiteral("sent")))
          sent = entry.value(QStringLiteral("sent")).toInteger();
      return sent.has_value();
    })) << path;
    // 64 MiB is a quarter of what was offered yet 64 times the limit, which leaves room for what
    // the socket buffers on both sides take in.
    EXPECT_LT(*sent, 64LL * 1024 * 1024) << path;
  }
}

TEST_F(DavHttpTest, ContentLengthBeyondTheLimitIsGivenUpBeforeTheBody) {
  StartServer();
  DavLimits limits;
  // Also below the 20 s that Run waits, so a timeout would arrive as a failure kind and not as a
  // missing Done.
  limits.maxBody = 1024 * 1024;
  // Long enough that waiting for the body instead would show as Timeout.
  limits.timeout = milliseconds(10000);
  DavHttp http(QSslConfiguration::defaultConfiguration(), limits);
  const Outcome outcome = Run(http, Url(QStringLiteral("/big-declared-slow")), "GET");
  EXPECT_EQ(outcome.failure.kind, SyncFailureKind::TooLarge);
}

TEST_F(DavHttpTest, ConnectionClosedWithinTheBodyIsNoResponse) {
  StartServer();
  DavHttp http;
  const Outcome outcome = Run(http, Url(QStringLiteral("/drop")), "GET");
  // A response cut short counts as a failed connection even though it had begun, and its partial
  // body is not passed on.
  EXPECT_EQ(outcome.failure.kind, SyncFailureKind::ConnectionFailed);
  EXPECT_EQ(outcome.failure.host, "127.0.0.1");
  EXPECT_TRUE(outcome.response.body.isEmpty());
}

TEST_F(DavHttpTest, BodyExactlyAtTheLimitIsKept) {
  StartServer();
  DavHttp probe;
  // The size is measured with the default limits, so the test does not depend on the exact text
  // the server sends.
  const qint64 size = Run(probe, Url(QStringLiteral("/ok"))).response.body.size();
  ASSERT_GT(size, 0);
  // Both sides of the boundary: a body of exactly maxBody bytes passes, and one byte more than
  // maxBody is TooLarge.
  for (const qint64 limit : {size, size - 1}) {
    DavLimits limits;
    limits.maxBody = limit;
    DavHttp http(QSslConfiguration::defaultConfiguration(), limits);
    const Outcome outcome = Run(http, Url(QStringLiteral("/ok")));
    EXPECT_EQ(outcome.failure.kind,
              limit >= size ? SyncFailureKind::None : SyncFailureKind::TooLarge)
        << limit;
  }
}

TEST_F(DavHttpTest, RedirectWithinTheServerKeepsMethodAndBody) {
  StartServer();
  const QByteArray body = "<d:propfind xmlns:d=\"DAV:\"><d:allprop/></d:propfind>";
  // HTTP clients commonly turn a redirected request into a GET for some of these statuses. For
  // WebDAV that would lose the query, so all five must repeat the PROPFIND with its Depth and
  // body.
  for (const int status : {301, 302, 303, 307, 308}) {
    DavHttp http;
    const std::size_t before = Requests().size();
    const Outcome outcome =
        Run(http, Url(QStringLiteral("/redirect-same/") + QString::number(status)), "PROPFIND", "1",
            body);
    EXPECT_EQ(outcome.failure.kind, SyncFailureKind::None) << status;
    EXPECT_EQ(outcome.response.status, 207) << status;
    // The URL reported is where the answer came from, not the one asked for, so that callers can
    // resolve relative links against it.
    EXPECT_EQ(outcome.response.url, Url(QStringLiteral("/ok"))) << status;
    const std::vector<QJsonObject> requests = Requests();
    // Exactly two more entries: the request that was redirected and the one that followed it.
    ASSERT_EQ(requests.size(), before + 2) << status;
    const QJsonObject& followed = requests.back();
    EXPECT_EQ(Str(followed, "path"), QStringLiteral("/ok")) << status;
    EXPECT_EQ(Str(followed, "method"), QStringLiteral("PROPFIND")) << status;
    EXPECT_EQ(Str(followed, "depth"), QStringLiteral("1")) << status;
    EXPECT_EQ(Str(followed, "body"), QString::fromUtf8(body)) << status;
  }
}

TEST_F(DavHttpTest, RedirectToAnotherHostOrSchemeOrBeyondTheCountIsRedirected) {
  StartServer();
  const struct {
    const char* path;
    const char* host;
    // How many requests reach the server. A redirect to another host or scheme is not followed,
    // which leaves 1; the loop is followed twice, giving 1 + 2 = 3, and the next redirect ends it.
    std::size_t requests;
  } cases[] = {
      {"/redirect-other-host", "localhost", 1},
      {"/redirect-https", "127.0.0.1", 1},
      {"/redirect-loop", "127.0.0.1", 3},  // the first and maxRedirects followed
  };
  for (const auto& row : cases) {
    DavLimits limits;
    limits.maxRedirects = 2;
    DavHttp http(QSslConfiguration::defaultConfiguration(), limits);
    http.SetCredentials(QString::fromUtf8(kUser), QString::fromUtf8(kPassword));
    const std::size_t before = Requests().size();
    const Outcome outcome = Run(http, Url(QString::fromLatin1(row.path)));
    EXPECT_EQ(outcome.failure.kind, SyncFailureKind::Redirected) << row.path;
    EXPECT_EQ(outcome.failure.host, row.host) << row.path;
    EXPECT_EQ(outcome.failure.status, 302) << row.path;
    EXPECT_EQ(Requests().size() - before, row.requests) << row.path;
  }
}

TEST_F(DavHttpTest, RedirectToAPageAskingForThePasswordIsAnsweredOnce) {
  StartServer();
  DavHttp http;
  http.SetCredentials(QString::fromUtf8(kUser), QString::fromUtf8(kPassword));
  const Outcome outcome = Run(http, Url(QStringLiteral("/redirect-auth")));
  EXPECT_EQ(outcome.response.status, 207);
  EXPECT_EQ(outcome.response.url, Url(QStringLiteral("/auth")));
  // The redirect, then /auth without the password, then /auth with it.
  EXPECT_EQ(http.RequestsSent(), 3U);
}

TEST_F(DavHttpTest, UnreachableServersAreToldApart) {
  // Lives to the end of the test, since the port refuses connections for certain just as long as
  // this object holds it.
  const test::ClosedLoopbackPort closed;
  // Names under .invalid are reserved and do not resolve. That row uses https because http to a
  // host that is not loopback would end as InsecureAddress before any lookup.
  const struct {
    QString url;
    SyncFailureKind kind;
    const char* host;
  } cases[] = {
      {QStringLiteral("https://kontakte.jahresbote.invalid/dav/"), SyncFailureKind::HostNotFound,
       "kontakte.jahresbote.invalid"},
      {QStringLiteral("http://127.0.0.1:%1/dav/").arg(closed.Port()),
       SyncFailureKind::ConnectionFailed, "127.0.0.1"},
  };
  for (const auto& row : cases) {
    DavHttp http;
    const Outcome outcome = Run(http, QUrl(row.url));
    EXPECT_EQ(outcome.failure.kind, row.kind) << row.url.toStdString();
    EXPECT_EQ(outcome.failure.host, row.host) << row.url.toStdString();
    // RequestsSent counts attempts, including those that reach no server; an insecure address, by
    // contrast, leaves it at 0.
    EXPECT_EQ(http.RequestsSent(), 1U);
  }
}

TEST_F(DavHttpTest, HttpsIsVerifiedAgainstTheCaGiven) {
  StartServer(true);
  const QString https = QStringLiteral("https");
  {
    DavHttp http(certificates_->TrustingCa());
    http.SetCredentials(QString::fromUtf8(kUser), QString::fromUtf8(kPassword));
    for (const QString& host : {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")}) {
      const Outcome outcome = Run(http, Url(QStringLiteral("/auth"), host, https));
      EXPECT_EQ(outcome.failure.kind, SyncFailureKind::None)
          << host.toStdString() << ": " << outcome.failure.detail;
      EXPECT_EQ(outcome.response.status, 207) << host.toStdString();
    }
  }
  {
    // The system's CAs know nothing of the test's.
    DavHttp http;
    const Outcome outcome =
        Run(http, Url(QStringLiteral("/ok"), QStringLiteral("localhost"), https));
    EXPECT_EQ(outcome.failure.kind, SyncFailureKind::Certificate);
    EXPECT_EQ(outcome.failure.host, "localhost");
    EXPECT_FALSE(outcome.failure.detail.empty());
  }
  const std::vector<QJsonObject> requests = Requests();
  // Two for each host in the first block, since each name is challenged separately: 2 + 2 = 4. The
  // client that rejects the certificate must add none.
  EXPECT_EQ(requests.size(), 4U) << "a request went out over a connection that failed verification";
}

TEST_F(DavHttpTest, AbortAllEndsEverythingWithoutACallback) {
  StartServer();
  DavHttp http;
  int calls = 0;
  const auto count = [&calls](const DavResponse&, const SyncFailure&) { ++calls; };
  http.Send("PROPFIND", Url(QStringLiteral("/hang")), "0", {}, count);
  // Waits until the server has logged the request, so that AbortAll meets one that is truly in
  // flight.
  ASSERT_TRUE(RunUntil([&] { return Requests().size() == 1; }));
  // Just started, and refused at once (its Done already waits in the event loop).
  http.Send("PROPFIND", Url(QStringLiteral("/ok")), "0", {}, count);
  http.Send("PROPFIND", QUrl(QStringLiteral("http://cloud.example.org/")), "0", {}, count);
  EXPECT_TRUE(http.Busy());
  http.AbortAll();
  EXPECT_FALSE(http.Busy());
  // The condition never holds, so this just runs the loop for 500 ms, time enough for a stray Done
  // to show; the false it returns is expected.
  RunUntil([] { return false; }, milliseconds(500));
  EXPECT_EQ(calls, 0);

  // And it goes on working afterwards.
  const Outcome outcome = Run(http, Url(QStringLiteral("/ok")));
  EXPECT_EQ(outcome.response.status, 207);
}

TEST_F(DavHttpTest, DoneMaySendTheNextRequest) {
  StartServer();
  DavHttp http;
  // 0 stands for "no answer yet". A failure that leaves the status at 0 would show as RunUntil
  // timing out.
  int status = 0;
  http.Send("PROPFIND", Url(QStringLiteral("/redirect-same/302")), "0", {},
            [&](const DavResponse&, const SyncFailure&) {
              // Sent from within the Done of the first request, so the client must cope with Send
              // being called while it is still delivering a result.
              http.Send("GET", Url(QStringLiteral("/status/404")), {}, {},
                        [&](const DavResponse& response, const SyncFailure&) {
                          status = response.status;
                        });
            });
  ASSERT_TRUE(RunUntil([&] { return status != 0; }));
  EXPECT_EQ(status, 404);
  EXPECT_FALSE(http.Busy());
}

}  // namespace
}  // namespace jb

int main(int argc, char** argv) {
  jb::test::DropProxyEnvironment();
  // Must exist before the tests run, as they process events and use Qt's network classes. It keeps
  // a reference to argc, which lives in main and so outlasts it.
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
