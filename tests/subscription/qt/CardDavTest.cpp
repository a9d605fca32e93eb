// CardDAV discovery and checks against a real Radicale on loopback, with the requests that reached
// it counted from its log.

#include "subscription/qt/CardDav.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "subscription/qt/DavHttp.h"
#include "tests/fakes/TempDir.h"
#include "tests/subscription/qt/LoopbackServer.h"
#include "tests/subscription/qt/RadicaleServer.h"

namespace jb {
namespace {

using test::RadicaleServer;

const std::string kUser = "anna";
const std::string kPassword = "geheim";

// vCard 3.0 wants N beside FN. The whole name goes into the first of its five parts and the other
// four stay empty.
std::string VCard(const std::string& uid, const std::string& name, const std::string& birthday) {
  return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + name + "\r\nN:" + name +
         ";;;;\r\nBDAY:" + birthday + "\r\nEND:VCARD\r\n";
}

// A failure for a test's message.
std::string Why(const SyncFailure& failure) {
  // The number comes first because the sentence alone may not tell the kind; for None it is empty.
  return "failure " + std::to_string(static_cast<int>(failure.kind)) + ": " +
         SyncFailureText(failure);
}

// What the callback was handed, kept so that a test can look at it once the event loop has ended.
struct Discovered {
  std::vector<AddressBookInfo> books;
  SyncFailure failure;
};

struct Fetched {
  CardChanges changes;
  SyncFailure failure;
};

// The hrefs of cards, sorted, to compare without the order a server lists them in.
std::vector<std::string> Hrefs(const std::vector<SubscribedCard>& cards) {
  std::vector<std::string> hrefs;
  for (const SubscribedCard& card : cards)
    hrefs.push_back(card.href);
  std::sort(hrefs.begin(), hrefs.end());
  return hrefs;
}

// Points into cards, so the vector must outlive the result; null when no card has that href.
const SubscribedCard* CardAt(const std::vector<SubscribedCard>& cards, const std::string& href) {
  for (const SubscribedCard& card : cards) {
    if (card.href == href)
      return &card;
  }
  return nullptr;
}

// Drives CardDav through the fixture's own DavHttp against a Radicale process. Discover and Fetch
// turn the callbacks into plain return values by running an event loop, and the request log then
// shows how many round trips an operation took. Tests that count requests note the log's length
// first and look at what came after it.
class CardDavTest : public ::testing::Test {
 protected:
  CardDavTest() : http_(QSslConfiguration::defaultConfiguration(), Limits()), dav_(http_) {
    // Server and client get the same name and password; a test that wants a refusal replaces the
    // client's afterwards.
    server_.AddUser(kUser, kPassword);
    http_.SetCredentials(QString::fromStdString(kUser), QString::fromStdString(kPassword));
  }

  static DavLimits Limits() {
    DavLimits limits;
    // Shorter than the 20 s of Await, so that a request left hanging can end in a failure of its
    // own before the test gives up.
    limits.timeout = std::chrono::seconds(5);
    return limits;
  }

  // Runs the event loop until done has been called, within a bound.
  template <typename Start>
  void Await(Start start) {
    // start is handed the function to call when the answer is there. That function refers to the
    // two locals here, so it belongs to this one wait.
    QEventLoop loop;
    bool finished = false;
    start([&] {
      finished = true;
      loop.quit();
    });
    // The callback may already have run inside start. A quit() before exec() has no effect, so
    // entering the loop then would wait out the full 20 s.
    if (!finished) {
      QTimer::singleShot(20000, &loop, &QEventLoop::quit);
      loop.exec();
    }
    // ASSERT_TRUE leaves just this function, which is why it returns void. The caller goes on with
    // an empty result, but the test is already marked as failed.
    ASSERT_TRUE(finished) << "no answer within 20 s\n" << server_.Log();
  }

  Discovered Discover(const QUrl& address) {
    Discovered result;
    Await([&](auto finish) {
      // finish is captured by copy because it is a parameter of the outer lambda, which has
      // returned by the time the answer comes. result lives in Discover, which waits, so a
      // reference will do.
      dav_.Discover(address,
                    [&, finish](std::vector<AddressBookInfo> books, const SyncFailure& failure) {
                      result = {std::move(books), failure};
                      finish();
                    });
    });
    return result;
  }

  // last plays the memory of the check before; an empty one has no token, which makes the fetch a
  // full one.
  Fetched Fetch(const std::string& book, const ContactsSettings& last) {
    Fetched result;
    Await([&](auto finish) {
      dav_.Fetch(server_.Url(book), last,
                 [&, finish](CardChanges changes, const SyncFailure& failure) {
                   result = {std::move(changes), failure};
                   finish();
                 });
    });
    return result;
  }

  // One request that has the server ask for the password, so that DavHttp sends it from the
  // next on: the counts of requests below are of a check with the password known to be wanted,
  // as every check is after the program's first.
  void SignIn() {
    // Whatever the answer is, a failure included, the wait ends; what counts is that the round
    // trip has happened.
    Await([&](auto finish) {
      http_.Send("PROPFIND", server_.Url("/anna/"), "0", {},
                 [finish](const DavResponse&, const SyncFailure&) { finish(); });
    });
  }

  // What a check left for the next one: the cards and the token of a full fetch.
  static ContactsSettings After(const CardChanges& changes) {
    // Right for full changes alone: others list just the cards that changed, and the rest of the
    // address book would be missing here.
    ContactsSettings settings;
    settings.cards = changes.cards;
    settings.syncToken = changes.syncToken;
    return settings;
  }

  // The requests that reached the server since first, as "METHOD /path".
  std::vector<std::string> RequestsSince(std::size_t first) const {
    const std::vector<std::string> all = server_.Requests();
    // The bound on first keeps the start of the range from passing the end when the log is shorter
    // than expected.
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(first, all.size())), all.end()};
  }

  void Put(const std::string& href, const std::string& vcard) {
    const int status = server_.PutCard(kUser, kPassword, href, vcard);
    // 201 is a card made new, 204 one that was overwritten; tests use Put for both.
    ASSERT_TRUE(status == 201 || status == 204) << href << ": " << status;
  }

  // Anna's address book "Freunde" with two cards.
  void TwoCards() {
    // The paths and uids here are the ones the tests below spell out again.
    server_.CreateAddressBook(kUser, kPassword, "/anna/books/", "Freunde");
    Put("/anna/books/bert.vcf", VCard("uid-bert", "Bert Beispiel", "1970-02-03"));
    Put("/anna/books/clara.vcf", VCard("uid-clara", "Clara Muster", "1985-11-20"));
  }

  // The order matters: dav_ is built on http_, so it must come after it and be destroyed before
  // it, and the server is there for as long as both.
  RadicaleServer server_;
  DavHttp http_;
  CardDav dav_;
};

TEST_F(CardDavTest, ServerAddressListsItsAddressBooksByName) {
  server_.CreateAddressBook(kUser, kPassword, "/anna/zoo/", "Zoo");
  // Lower case on purpose: compared by bytes, "Zoo" (0x5A) would come before "arbeit" (0x61).
  server_.CreateAddressBook(kUser, kPassword, "/anna/work/", "arbeit");
  server_.CreateCalendar(kUser, kPassword, "/anna/cal/", "Termine");

  const Discovered found = Discover(server_.Url("/"));
  ASSERT_EQ(found.failure.kind, SyncFailureKind::None) << Why(found.failure);
  std::vector<std::pair<std::string, std::string>> books;
  for (const AddressBookInfo& book : found.books)
    books.emplace_back(book.displayName.toStdString(), book.url.toString().toStdString());
  // Case does not decide the order; the calendar is no address book.
  EXPECT_EQ(books, (std::vector<std::pair<std::string, std::string>>{
                       {"arbeit", server_.Base() + "anna/work/"},
                       {"Zoo", server_.Base() + "anna/zoo/"},
                   }));
}

// Radicale over HTTPS (a forwarder in front of it with a certificate of the test's own CA): found
// where the CA list handed in has that CA, refused by name where it is the system's alone.
TEST_F(CardDavTest, HttpsIsTrustedThroughTheCaListHandedInAndRefusedWithoutIt) {
  server_.CreateAddressBook(kUser, kPassword, "/anna/books/", "Freunde");
  test::TempDir dir;
  const test::TestCertificates certificates(dir.Path());
  ASSERT_TRUE(certificates.Made()) << certificates.Error();
  // The forwarder takes TLS on a port of its own and passes the bytes on to Radicale's port, so
  // the server behind it is the fixture's usual one.
  test::LoopbackServer tls(
      test::SystemPython3(),
      {JB_TLS_FORWARDER, "--port", "{port}", "--to", std::to_string(server_.Port()), "--cert",
       certificates.CertFile(), "--key", certificates.KeyFile()},
      dir.Path());
  ASSERT_TRUE(tls.Started()) << tls.ErrorLog();
  const QUrl address(
      QString::fromStdString("https://127.0.0.1:" + std::to_string(tls.Port()) + "/"));

  // Both rounds go to the same address with the same password and differ in the TLS configuration
  // alone, so a refusal can come from nothing but the CA list.
  for (const bool trusted : {true, false}) {
    SCOPED_TRACE(trusted ? "the test's CA handed in" : "the system's CAs alone");
    // The configuration is handed over on construction, so each round needs its own DavHttp, and
    // with it its own CardDav, instead of the fixture's pair.
    DavHttp http(trusted ? certificates.TrustingCa() : QSslConfiguration::defaultConfiguration(),
                 Limits());
    http.SetCredentials(QString::fromStdString(kUser), QString::fromStdString(kPassword));
    CardDav dav(http);
    Discovered found;
    Await([&](auto finish) {
      dav.Discover(address,
                   [&, finish](std::vector<AddressBookInfo> books, const SyncFailure& failure) {
                     found = {std::move(books), failure};
                     finish();
                   });
    });
    if (trusted) {
      ASSERT_EQ(found.failure.kind, SyncFailureKind::None) << Why(found.failure);
      ASSERT_EQ(found.books.size(), 1u);
      // The address book's URL keeps https and the forwarder's port, so later requests would take
      // the same way instead of going to Radicale directly.
      EXPECT_EQ(found.books[0].url.toString().toStdString(),
                address.toString().toStdString() + "anna/books/");
    } else {
      EXPECT_EQ(found.failure.kind, SyncFailureKind::Certificate) << Why(found.failure);
      // The host alone, without scheme or port, is what the message names.
      EXPECT_EQ(found.failure.host, "127.0.0.1");
      EXPECT_TRUE(found.books.empty());
    }
  }
}

TEST_F(CardDavTest, AddressBookOwnAddressIsTakenAsItIs) {
  server_.CreateAddressBook(kUser, kPassword, "/anna/books/", "Freunde");
  server_.CreateAddressBook(kUser, kPassword, "/anna/other/", "Andere");
  // Without this the first round would also log the request that Radicale answers by asking for
  // the password, and the count of one would not hold.
  SignIn();
  // Without its last slash too: the URL kept is then the server's own.
  for (const std::string address : {"/anna/books/", "/anna/books"}) {
    SCOPED_TRACE(address);
    const std::size_t before = server_.RequestCount();
    const Discovered found = Discover(server_.Url(address));
    ASSERT_EQ(found.failure.kind, SyncFailureKind::None) << Why(found.failure);
    ASSERT_EQ(found.books.size(), 1u);
    EXPECT_EQ(found.books[0].displayName, "Freunde");
    EXPECT_EQ(found.books[0].url, server_.Url("/anna/books/"));
    // A single PROPFIND to the address exactly as given: an address that is itself an address book
    // ends the search at once, with no look at the principal or the home.
    EXPECT_EQ(RequestsSince(before), std::vector<std::string>{"PROPFIND " + address});
  }
}

TEST_F(CardDavTest, NoAddressBookToBeFound) {
  // A calendar's address leads through the principal to a home that holds no address book.
  server_.CreateCalendar(kUser, kPassword, "/anna/cal/", "Termine");
  for (const char* address : {"/anna/cal/", "/"}) {
    SCOPED_TRACE(address);
    const Discovered found = Discover(server_.Url(address));
    // Finding nothing is a failure of its own kind, so the caller is not left with a success and
    // an empty list.
    EXPECT_EQ(found.failure.kind, SyncFailureKind::NotAddressBook);
    EXPECT_EQ(found.failure.host, "127.0.0.1");
    EXPECT_TRUE(found.books.empty());
  }
}

TEST_F(CardDavTest, RefusedPasswordIsSaidAsSuchNotAsNoAddressBook) {
  server_.CreateAddressBook(kUser, kPassword, "/anna/books/", "Freunde");
  // CreateAddressBook takes its password as an argument, so just the discovery goes out with the
  // wrong one.
  http_.SetCredentials(QString::fromStdString(kUser), "falsch");
  const Discovered found = Discover(server_.Url("/"));
  EXPECT_EQ(found.failure.kind, SyncFailureKind::PasswordWrong);
  EXPECT_TRUE(found.books.empty());
}

TEST_F(CardDavTest, FirstCheckReadsEveryCardAndKeepsTheToken) {
  TwoCards();
  SignIn();
  const std::size_t before = server_.RequestCount();

  // Empty settings stand for a first check: no cards and no token.
  const Fetched first = Fetch("/anna/books/", {});
  ASSERT_EQ(first.failure.kind, SyncFailureKind::None) << Why(first.failure);
  EXPECT_TRUE(first.changes.full);
  EXPECT_TRUE(first.changes.removed.empty());
  EXPECT_EQ(Hrefs(first.changes.cards),
            (std::vector<std::string>{"/anna/books/bert.vcf", "/anna/books/clara.vcf"}));
  const SubscribedCard* bert = CardAt(first.changes.cards, "/anna/books/bert.vcf");
  ASSERT_NE(bert, nullptr);
  EXPECT_EQ(bert->uid, "uid-bert");
  EXPECT_FALSE(bert->etag.empty());
  EXPECT_FALSE(bert->records.empty());
  EXPECT_NE(first.changes.syncToken, "");
  // The PROPFIND brings the sync token and the REPORT then the cards. In this order a card changed
  // between the two is reported again by the next check; the other way round the newer token would
  // hide the change.
  EXPECT_EQ(RequestsSince(before),
            (std::vector<std::string>{"PROPFIND /anna/books/", "REPORT /anna/books/"}));
}

TEST_F(CardDavTest, LaterCheckFetchesOnlyWhatChanged) {
  TwoCards();
  const Fetched first = Fetch("/anna/books/", {});
  ASSERT_EQ(first.failure.kind, SyncFailureKind::None) << Why(first.failure);

  // One card each for the three cases: added, changed and removed.
  Put("/anna/books/dora.vcf", VCard("uid-dora", "Dora Neu", "1990-07-14"));
  Put("/anna/books/bert.vcf", VCard("uid-bert", "Bert Geändert", "1970-02-04"));
  ASSERT_EQ(server_.DeleteCard(kUser, kPassword, "/anna/books/clara.vcf"), 200);
  const std::size_t before = server_.RequestCount();

  const Fetched later = Fetch("/anna/books/", After(first.changes));
  ASSERT_EQ(later.failure.kind, SyncFailureKind::None) << Why(later.failure);
  // Not full means that cards and removed are differences to be applied to the last check's cards;
  // Clara shows up just as an href in removed.
  EXPECT_FALSE(later.changes.full);
  EXPECT_EQ(Hrefs(later.changes.cards),
            (std::vector<std::string>{"/anna/books/bert.vcf", "/anna/books/dora.vcf"}));
  EXPECT_EQ(later.changes.removed, std::vector<std::string>{"/anna/books/clara.vcf"});
  const SubscribedCard* bert = CardAt(later.changes.cards, "/anna/books/bert.vcf");
  ASSERT_NE(bert, nullptr);
  // The multiget has to bring the new content along with the new etag, hence the look at the
  // records as well.
  EXPECT_NE(bert->etag, CardAt(first.changes.cards, "/anna/books/bert.vcf")->etag);
  EXPECT_NE(bert->records, CardAt(first.changes.cards, "/anna/books/bert.vcf")->records);
  EXPECT_NE(later.changes.syncToken, "");
  EXPECT_NE(later.changes.syncToken, first.changes.syncToken);
  // The sync-collection, then one multiget of the two changed cards.
  EXPECT_EQ(RequestsSince(before),
            (std::vector<std::string>{"REPORT /anna/books/", "REPORT /anna/books/"}));
}

TEST_F(CardDavTest, UnchangedAddressBookCostsOneRequestAcrossARestart) {
  TwoCards();
  const Fetched first = Fetch("/anna/books/", {});
  ASSERT_EQ(first.failure.kind, SyncFailureKind::None) << Why(first.failure);
  // The token must still be good after the restart, so it has to rest on what Radicale keeps on
  // disk and not on the memory of the process.
  server_.Stop();
  server_.Start();
  // Counted after the restart. http_ is the same object as before, so it already knows that the
  // password is wanted and spends no extra request on it.
  const std::size_t before = server_.RequestCount();

  const Fetched later = Fetch("/anna/books/", After(first.changes));
  ASSERT_EQ(later.failure.kind, SyncFailureKind::None) << Why(later.failure);
  EXPECT_FALSE(later.changes.full);
  EXPECT_TRUE(later.changes.cards.empty());
  EXPECT_TRUE(later.changes.removed.empty());
  EXPECT_EQ(later.changes.syncToken, first.changes.syncToken);
  EXPECT_EQ(RequestsSince(before), std::vector<std::string>{"REPORT /anna/books/"});
}

TEST_F(CardDavTest, CardWhoseEtagIsKnownIsNotFetchedAgain) {
  // A check whose results were kept but whose token was not (written before the change came in,
  // say) is told of a change it already has: nothing is fetched for it.
  TwoCards();
  const Fetched first = Fetch("/anna/books/", {});
  ASSERT_EQ(first.failure.kind, SyncFailureKind::None) << Why(first.failure);
  Put("/anna/books/bert.vcf", VCard("uid-bert", "Bert Geändert", "1970-02-04"));
  const Fetched second = Fetch("/anna/books/", After(first.changes));
  ASSERT_EQ(second.failure.kind, SyncFailureKind::None) << Why(second.failure);
  ASSERT_EQ(second.changes.cards.size(), 1u);

  // The old token goes together with Bert's new card. Asked from that token, the server names Bert
  // as changed, but with the etag already held here.
  ContactsSettings last = After(first.changes);
  for (SubscribedCard& card : last.cards) {
    if (card.href == second.changes.cards[0].href)
      card = second.changes.cards[0];
  }
  const std::size_t before = server_.RequestCount();
  const Fetched third = Fetch("/anna/books/", last);
  ASSERT_EQ(third.failure.kind, SyncFailureKind::None) << Why(third.failure);
  EXPECT_TRUE(third.changes.cards.empty());
  // The token moves on although no card was fetched; otherwise the same change would be reported
  // at each later check.
  EXPECT_EQ(third.changes.syncToken, second.changes.syncToken);
  EXPECT_EQ(RequestsSince(before), std::vector<std::string>{"REPORT /anna/books/"});
}

TEST_F(CardDavTest, TokenTheServerRefusesMeansAFullFetch) {
  TwoCards();
  const Fetched first = Fetch("/anna/books/", {});
  ASSERT_EQ(first.failure.kind, SyncFailureKind::None) << Why(first.failure);
  ContactsSettings last = After(first.changes);
  // Has the form of a Radicale token but names no state the server knows, so the sync-collection
  // is refused.
  last.syncToken = "http://radicale.org/ns/sync/0000000000000000";
  const std::size_t before = server_.RequestCount();

  const Fetched again = Fetch("/anna/books/", last);
  ASSERT_EQ(again.failure.kind, SyncFailureKind::None) << Why(again.failure);
  EXPECT_TRUE(again.changes.full);
  EXPECT_EQ(Hrefs(again.changes.cards), Hrefs(first.changes.cards));
  // The address book itself has not changed in between, so the full fetch ends at the same token
  // as the first.
  EXPECT_EQ(again.changes.syncToken, first.changes.syncToken);
  // The refused sync-collection, then the two requests of a full fetch; the caller sees one
  // success and nothing of the refusal.
  EXPECT_EQ(RequestsSince(before),
            (std::vector<std::string>{"REPORT /anna/books/", "PROPFIND /anna/books/",
                                      "REPORT /anna/books/"}));
}

TEST_F(CardDavTest, NamesBeyondWindows1252) {
  // Ł, ź and the emoji have no place in Windows-1252, while ó has one; the name must come through
  // whole either way.
  server_.CreateAddressBook(kUser, kPassword, "/anna/books/", "Familie Łódź 😀");
  // The href as Radicale sends it back, percent-encoded; kept and sent back as it came.
  const std::string href = "/anna/books/%C5%81ukasz%20Zo%C3%AB.vcf";
  Put(href, VCard("uid-łukasz", "Łukasz 😀 Zoë", "1979-03-08"));

  const Discovered found = Discover(server_.Url("/"));
  ASSERT_EQ(found.failure.kind, SyncFailureKind::None) << Why(found.failure);
  ASSERT_EQ(found.books.size(), 1u);
  EXPECT_EQ(found.books[0].displayName, QString::fromUtf8("Familie Łódź 😀"));

  const Fetched first = Fetch("/anna/books/", {});
  ASSERT_EQ(first.failure.kind, SyncFailureKind::None) << Why(first.failure);
  ASSERT_EQ(first.changes.cards.size(), 1u);
  const SubscribedCard& card = first.changes.cards[0];
  EXPECT_EQ(card.uid, "uid-łukasz");
  ASSERT_FALSE(card.records.empty());
  // A record is a fixed-width array without a terminating zero, so the string is made from its two
  // ends.
  const std::string record(card.records[0].begin(), card.records[0].end());
  // The uid above keeps its UTF-8, but the record has one byte a character: Ł falls back to a
  // plain L, and ë is the single byte EB.
  EXPECT_NE(record.find("Lukasz"), std::string::npos) << record;
  EXPECT_NE(record.find("Zo\xEB"), std::string::npos) << record;

  // Changed, the card is fetched by that href in the multiget.
  Put(card.href, VCard("uid-łukasz", "Łukasz 😀 Zoë", "1979-03-09"));
  const Fetched later = Fetch("/anna/books/", After(first.changes));
  ASSERT_EQ(later.failure.kind, SyncFailureKind::None) << Why(later.failure);
  ASSERT_EQ(later.changes.cards.size(), 1u);
  EXPECT_EQ(later.changes.cards[0].href, card.href);
  EXPECT_EQ(later.changes.cards[0].uid, "uid-łukasz");
  EXPECT_NE(later.changes.cards[0].etag, card.etag);
}

TEST_F(CardDavTest, ServerGoneIsAFailureThatReachesTheCaller) {
  TwoCards();
  // The address book was made while the server still ran, so the failure below is about the
  // connection and not about a missing book.
  server_.Stop();
  const Fetched fetched = Fetch("/anna/books/", {});
  EXPECT_EQ(fetched.failure.kind, SyncFailureKind::ConnectionFailed);
  EXPECT_TRUE(fetched.changes.cards.empty());
}

TEST_F(CardDavTest, AddressBookGoneIsNoAddressBook) {
  TwoCards();
  const Fetched first = Fetch("/anna/books/", {});
  ASSERT_EQ(first.failure.kind, SyncFailureKind::None) << Why(first.failure);
  // The path of the address book itself, so the whole collection goes and not a single card.
  ASSERT_EQ(server_.DeleteCard(kUser, kPassword, "/anna/books/"), 200);
  for (const bool withToken : {false, true}) {
    SCOPED_TRACE(withToken ? "sync-collection" : "full");
    const Fetched fetched =
        Fetch("/anna/books/", withToken ? After(first.changes) : ContactsSettings{});
    // The kind is left open for the two ways of asking. What matters is that a vanished address
    // book is not taken for an empty one, which would clear the cards kept so far.
    EXPECT_NE(fetched.failure.kind, SyncFailureKind::None);
    EXPECT_TRUE(fetched.changes.cards.empty());
  }
}

TEST_F(CardDavTest, CardsWrittenIntoTheStorageAreServedAsThoughPut) {
  // The benchmark's way to many cards: the fixture writes them into Radicale's folder.
  server_.CreateAddressBook(kUser, kPassword, "/anna/books/", "Freunde");
  std::vector<std::pair<std::string, std::string>> cards;
  // The days run from 10 to 27 (i = 17 gives 27, i = 18 starts again at 10), so they have two
  // digits and exist in any month.
  for (int i = 0; i < 300; ++i)
    cards.emplace_back("card" + std::to_string(i) + ".vcf",
                       VCard("uid-" + std::to_string(i), "Person " + std::to_string(i),
                             "1980-01-" + std::to_string(10 + i % 18)));
  server_.WriteCards(kUser, kPassword, "/anna/books/", cards);
  const Fetched first = Fetch("/anna/books/", {});
  ASSERT_EQ(first.failure.kind, SyncFailureKind::None) << Why(first.failure);
  EXPECT_EQ(first.changes.cards.size(), 300u);

  // Overwrites one file behind the running server's back; the sync-collection must still notice
  // it, and report that card alone.
  server_.WriteCards(kUser, kPassword, "/anna/books/",
                     {{"card7.vcf", VCard("uid-7", "Person 7", "1981-02-03")}});
  const Fetched later = Fetch("/anna/books/", After(first.changes));
  ASSERT_EQ(later.failure.kind, SyncFailureKind::None) << Why(later.failure);
  EXPECT_EQ(Hrefs(later.changes.cards), std::vector<std::string>{"/anna/books/card7.vcf"});
}

TEST_F(CardDavTest, AddressBookPutWholeIsServedCardByCard) {
  // The benchmark's faster way to thousands of cards.
  std::vector<std::string> cards;
  for (int i = 0; i < 200; ++i)
    cards.push_back(VCard("uid-" + std::to_string(i), "Person " + std::to_string(i),
                          "1980-02-" + std::to_string(10 + i % 18)));
  // Creates the address book along with its cards in one go, so no CreateAddressBook comes before
  // it.
  server_.PutAddressBook(kUser, kPassword, "/anna/books/", "Viele Ä", cards);

  const Discovered found = Discover(server_.Url("/"));
  ASSERT_EQ(found.failure.kind, SyncFailureKind::None) << Why(found.failure);
  ASSERT_EQ(found.books.size(), 1u);
  EXPECT_EQ(found.books[0].displayName, QString::fromUtf8("Viele Ä"));
  const Fetched first = Fetch("/anna/books/", {});
  ASSERT_EQ(first.failure.kind, SyncFailureKind::None) << Why(first.failure);
  ASSERT_EQ(first.changes.cards.size(), 200u);
  // The cards were sent without names of their own; Radicale files each under its UID, hence
  // uid-7.vcf.
  const SubscribedCard* card = CardAt(first.changes.cards, "/anna/books/uid-7.vcf");
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->uid, "uid-7");
}

// ---------------------------------------------------------------- scripted answers

// What a real server seldom shows, from carddav_script_server.py: each test gives the answers.
class ScriptedCardDavTest : public ::testing::Test {
 protected:
  // No credentials are set, as the scripted answers never ask for a password.
  ScriptedCardDavTest() : http_(QSslConfiguration::defaultConfiguration(), Limits()), dav_(http_) {}

  static DavLimits Limits() {
    DavLimits limits;
    limits.timeout = std::chrono::seconds(5);
    return limits;
  }

  // One scripted answer. The answers listed under one key are given in turn to the requests that
  // match it, so their order in a script is the order of the client's steps.
  struct Answer {
    int status;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers = {};
  };

  // Starts the server with answers by "METHOD /path".
  void Serve(const std::vector<std::pair<std::string, std::vector<Answer>>>& script) {
    QJsonObject keys;
    for (const auto& [key, answers] : script) {
      QJsonArray list;
      for (const Answer& answer : answers) {
        // Written as pairs in a list and not as an object, so that order and repeated names would
        // survive.
        QJsonArray headers;
        for (const auto& [name, value] : answer.headers)
          headers.append(QJsonArray{QString::fromStdString(name), QString::fromStdString(value)});
        list.append(QJsonObject{{"status", answer.status},
                                {"body", QString::fromStdString(answer.body)},
                                {"headers", headers}});
      }
      // A key given twice would replace its earlier list, so a script must put the answers for one
      // method and path together.
      keys[QString::fromStdString(key)] = list;
    }
    // Must be on disk before the server starts, which is handed its path on the command line.
    dir_.Write("script.json", QJsonDocument(keys).toJson().toStdString());
    // Replaces a server from an earlier call, so one test can serve several scripts in turn. The
    // new one has its own port, so URLs must be made after this.
    server_.emplace(
        test::SystemPython3(),
        std::vector<std::string>{JB_CARDDAV_SCRIPT_SERVER, "--port", "{port}", "--script",
                                 dir_.File("script.json"), "--log", dir_.File("requests.log")},
        dir_.Path());
    ASSERT_TRUE(server_->Started()) << server_->ErrorLog();
  }

  // Needs a server: call Serve first, as the port is read from it.
  QUrl Url(const std::string& path) const {
    return QUrl(
        QString::fromStdString("http://127.0.0.1:" + std::to_string(server_->Port()) + path));
  }

  struct Logged {
    std::string request;  // "METHOD /path"
    std::string depth;
    std::string body;
  };
  std::vector<Logged> Requests() const {
    std::vector<Logged> requests;
    std::string log;
    // The log may not exist before the first request, which counts as no requests and not as an
    // error.
    try {
      log = dir_.Read("requests.log");
    } catch (const std::exception&) {
      return requests;
    }
    // One JSON object to a line. The last line break leaves an empty piece behind, which is
    // skipped below.
    for (const QByteArray& line : QByteArray::fromStdString(log).split('\n')) {
      if (line.isEmpty())
        continue;
      // A line that is no JSON gives an empty object and so the request " ", which makes a
      // comparison fail instead of going unnoticed.
      const QJsonObject entry = QJsonDocument::fromJson(line).object();
      requests.push_back(
          {(entry["method"].toString() + " " + entry["path"].toString()).toStdString(),
           entry["depth"].toString().toStdString(), entry["body"].toString().toStdString()});
    }
    return requests;
  }
  std::vector<std::string> RequestLines() const {
    std::vector<std::string> lines;
    for (const Logged& logged : Requests())
      lines.push_back(logged.request);
    return lines;
  }

  template <typename Start>
  void Await(Start start) {
    QEventLoop loop;
    bool finished = false;
    start([&] {
      finished = true;
      loop.quit();
    });
    // As in the other fixture, the loop is entered just when no answer has come yet, since an
    // early quit() would be lost.
    if (!finished) {
      QTimer::singleShot(20000, &loop, &QEventLoop::quit);
      loop.exec();
    }
    ASSERT_TRUE(finished) << "no answer within 20 s";
  }

  Fetched Fetch(const std::string& book, const ContactsSettings& last) {
    Fetched result;
    Await([&](auto finish) {
      dav_.Fetch(Url(book), last, [&, finish](CardChanges changes, const SyncFailure& failure) {
        result = {std::move(changes), failure};
        finish();
      });
    });
    return result;
  }

  // Declared first, so the folder with the script and the log outlasts the server that uses them;
  // dav_ comes after the http_ it is built on.
  test::TempDir dir_;
  std::optional<test::LoopbackServer> server_;
  DavHttp http_;
  CardDav dav_;
};

// Nextcloud's way: prefixed XML, the server's root no principal, /.well-known/carddav moved to
// /remote.php/dav/, a home with the home itself, two address books and one without a name.
TEST_F(ScriptedCardDavTest, NextcloudShapedDiscovery) {
  // Uses the prefixes d and card, where the other scripts have DAV: as the default namespace:
  // names must be matched by namespace and not by prefix.
  const std::string ns =
      "<d:multistatus xmlns:d=\"DAV:\" xmlns:card=\"urn:ietf:params:xml:ns:carddav\">";
  const std::string ok = "<d:status>HTTP/1.1 200 OK</d:status>";
  // One address book as the home lists it. An empty name leaves out the displayname element
  // altogether, instead of sending it empty.
  auto listed = [&](const std::string& href, const std::string& name) {
    return "<d:response><d:href>" + href +
           "</d:href><d:propstat><d:prop><d:resourcetype><d:collection/><card:addressbook/>"
           "</d:resourcetype>" +
           (name.empty() ? "" : "<d:displayname>" + name + "</d:displayname>") + "</d:prop>" + ok +
           "</d:propstat></d:response>";
  };
  const std::string home = "/remote.php/dav/addressbooks/users/anna/";
  // The way through: "/" answers but names no principal, so the well-known address is tried next;
  // its redirect leads to /remote.php/dav/, which names the principal; the principal names the
  // home, and the home lists the address books.
  Serve({
      {"PROPFIND /",
       {{207, ns +
                  "<d:response><d:href>/</d:href><d:propstat><d:prop><d:resourcetype>"
                  "<d:collection/></d:resourcetype></d:prop>" +
                  ok + "</d:propstat></d:response></d:multistatus>"}}},
      {"PROPFIND /.well-known/carddav", {{301, "", {{"Location", "/remote.php/dav/"}}}}},
      {"PROPFIND /remote.php/dav/",
       {{207, ns +
                  "<d:response><d:href>/remote.php/dav/</d:href><d:propstat><d:prop>"
                  "<d:current-user-principal><d:href>/remote.php/dav/principals/users/anna/"
                  "</d:href></d:current-user-principal></d:prop>" +
                  ok + "</d:propstat></d:response></d:multistatus>"}}},
      {"PROPFIND /remote.php/dav/principals/users/anna/",
       {{207, ns +
                  "<d:response><d:href>/remote.php/dav/principals/users/anna/</d:href>"
                  "<d:propstat><d:prop><card:addressbook-home-set><d:href>" +
                  home + "</d:href></card:addressbook-home-set></d:prop>" + ok +
                  "</d:propstat></d:response></d:multistatus>"}}},
      {"PROPFIND " + home,
       {{207, ns + "<d:response><d:href>" + home +
                  "</d:href><d:propstat><d:prop><d:resourcetype><d:collection/>"
                  "</d:resourcetype></d:prop>" +
                  ok + "</d:propstat></d:response>" +
                  listed(home + "z-app-generated--contactsinteraction--recent/",
                         "Kürzlich kontaktiert") +
                  listed(home + "shared/", "") + listed(home + "contacts/", "Kontakte") +
                  "</d:multistatus>"}}},
  });

  Discovered found;
  Await([&](auto finish) {
    dav_.Discover(Url("/"),
                  [&, finish](std::vector<AddressBookInfo> books, const SyncFailure& failure) {
                    found = {std::move(books), failure};
                    finish();
                  });
  });
  ASSERT_EQ(found.failure.kind, SyncFailureKind::None) << Why(found.failure);
  std::vector<std::pair<std::string, std::string>> books;
  for (const AddressBookInfo& book : found.books)
    books.emplace_back(book.displayName.toStdString(), book.url.path().toStdString());
  // Sorted by name, not in the order listed above. The home itself is a plain collection and is
  // left out, and the book without a name is called by the last part of its path, "shared".
  EXPECT_EQ(books,
            (std::vector<std::pair<std::string, std::string>>{
                {"Kontakte", home + "contacts/"},
                {"Kürzlich kontaktiert", home + "z-app-generated--contactsinteraction--recent/"},
                {"shared", home + "shared/"},
            }));
  std::vector<std::string> depths;
  for (const Logged& logged : Requests())
    depths.push_back(logged.request + " " + logged.depth);
  // Depth 0 asks about the address itself; just the home is asked with depth 1, because its
  // members are wanted.
  EXPECT_EQ(depths, (std::vector<std::string>{
                        "PROPFIND / 0",
                        "PROPFIND /.well-known/carddav 0",
                        "PROPFIND /remote.php/dav/ 0",
                        "PROPFIND /remote.php/dav/principals/users/anna/ 0",
                        "PROPFIND " + home + " 1",
                    }));
}

// A plain array, so joining it to a literal with + needs a std::string on one side; that is why
// some pieces below are wrapped in one.
const char kMultistatus[] =
    "<multistatus xmlns=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:carddav\">";

// A card as a sync-collection reports it: the href and new etag without the content, which has to
// be fetched by a multiget. The etag is given with its quotation marks.
std::string Changed(const std::string& href, const std::string& etag) {
  return "<response><href>" + href + "</href><propstat><prop><getetag>" + etag +
         "</getetag></prop><status>HTTP/1.1 200 OK</status></propstat></response>";
}

// A card with its content, as a multiget or a full fetch returns it. The uid serves as the name
// too, and the birthday is the same for all.
std::string WithCard(const std::string& href, const std::string& etag, const std::string& uid) {
  return "<response><href>" + href + "</href><propstat><prop><getetag>" + etag +
         "</getetag><C:address-data>" + VCard(uid, uid, "1970-01-01") +
         "</C:address-data></prop><status>HTTP/1.1 200 OK</status></propstat></response>";
}

// A sync-collection's answer has the token directly in the multistatus; the PROPFIND answers below
// carry it inside a prop.
std::string SyncToken(const std::string& token) {
  return "<sync-token>" + token + "</sync-token>";
}

// The state after an earlier check: a and b at their first etags. An answer that names "a2" or
// "b2" is thus news, and the empty records do not matter here.
ContactsSettings Known(const std::string& token) {
  ContactsSettings last;
  last.syncToken = token;
  last.cards.push_back({"/book/a.vcf", "\"a1\"", "a", {}});
  last.cards.push_back({"/book/b.vcf", "\"b1\"", "b", {}});
  return last;
}

TEST_F(ScriptedCardDavTest, SyncCutShortIsAskedAgainFromItsToken) {
  // Round one reports a, and its 507 on the address book's own href says that there is more, to be
  // asked for from t2. Round two reports b and ends at t3. The third answer is for the multiget of
  // both.
  Serve({{"REPORT /book/",
          {{207, kMultistatus + Changed("/book/a.vcf", "\"a2\"") +
                     "<response><href>/book/</href><status>HTTP/1.1 507 Insufficient Storage"
                     "</status></response>" +
                     SyncToken("t2") + "</multistatus>"},
           {207,
            kMultistatus + Changed("/book/b.vcf", "\"b2\"") + SyncToken("t3") + "</multistatus>"},
           {207, kMultistatus + WithCard("/book/a.vcf", "\"a2\"", "a") +
                     WithCard("/book/b.vcf", "\"b2\"", "b") + "</multistatus>"}}}});

  const Fetched fetched = Fetch("/book/", Known("t1"));
  ASSERT_EQ(fetched.failure.kind, SyncFailureKind::None) << Why(fetched.failure);
  EXPECT_FALSE(fetched.changes.full);
  EXPECT_EQ(Hrefs(fetched.changes.cards), (std::vector<std::string>{"/book/a.vcf", "/book/b.vcf"}));
  // The token of the last round. Keeping t2 would have b reported once more.
  EXPECT_EQ(fetched.changes.syncToken, "t3");
  const std::vector<Logged> requests = Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_NE(requests[0].body.find(">t1<"), std::string::npos) << requests[0].body;
  EXPECT_NE(requests[1].body.find(">t2<"), std::string::npos) << requests[1].body;
  // The content is fetched once the rounds are over, in one request for the cards of both.
  EXPECT_NE(requests[2].body.find("addressbook-multiget"), std::string::npos);
}

TEST_F(ScriptedCardDavTest, CardRemovedAndMadeAnewWithinTheRoundsIsThere) {
  // Round one removes a and is cut short; round two has a again, with etag "a3", and removes b.
  // The third answer brings a's new content.
  Serve({{"REPORT /book/",
          {{207, kMultistatus +
                     std::string("<response><href>/book/a.vcf</href><status>HTTP/1.1 404 Not "
                                 "Found</status></response><response><href>/book/</href><status>"
                                 "HTTP/1.1 507 Insufficient Storage</status></response>") +
                     SyncToken("t2") + "</multistatus>"},
           {207, kMultistatus + Changed("/book/a.vcf", "\"a3\"") +
                     "<response><href>/book/b.vcf</href><status>HTTP/1.1 404 Not Found</status>"
                     "</response>" +
                     SyncToken("t3") + "</multistatus>"},
           {207, kMultistatus + WithCard("/book/a.vcf", "\"a3\"", "a") + "</multistatus>"}}}});

  const Fetched fetched = Fetch("/book/", Known("t1"));
  ASSERT_EQ(fetched.failure.kind, SyncFailureKind::None) << Why(fetched.failure);
  EXPECT_EQ(Hrefs(fetched.changes.cards), std::vector<std::string>{"/book/a.vcf"});
  // The later round decides about a card, so a must not stay among the removed ones, or it would
  // be listed as changed and as gone at once.
  EXPECT_EQ(fetched.changes.removed, std::vector<std::string>{"/book/b.vcf"});
  EXPECT_EQ(fetched.changes.syncToken, "t3");
}

TEST_F(ScriptedCardDavTest, MultigetThatLeavesACardOutMeansAFullFetch) {
  // Taking the new token without b's new card would lose b's change for good.
  Serve({{"REPORT /book/",
          {{207, kMultistatus + Changed("/book/a.vcf", "\"a2\"") +
                     Changed("/book/b.vcf", "\"b2\"") + SyncToken("t2") + "</multistatus>"},
           {207, kMultistatus + WithCard("/book/a.vcf", "\"a2\"", "a") + "</multistatus>"},
           {207, kMultistatus + WithCard("/book/a.vcf", "\"a2\"", "a") +
                     WithCard("/book/b.vcf", "\"b2\"", "b") + "</multistatus>"}}},
         {"PROPFIND /book/",
          {{207,
            kMultistatus + std::string("<response><href>/book/</href><propstat><prop><sync-token>t3"
                                       "</sync-token></prop><status>HTTP/1.1 200 OK</status>"
                                       "</propstat></response></multistatus>")}}}});

  // The sync-collection names a and b, but the multiget brings a alone. The check then starts over
  // as a full fetch, which uses the PROPFIND and the third REPORT answer.
  const Fetched fetched = Fetch("/book/", Known("t1"));
  ASSERT_EQ(fetched.failure.kind, SyncFailureKind::None) << Why(fetched.failure);
  EXPECT_TRUE(fetched.changes.full);
  EXPECT_EQ(Hrefs(fetched.changes.cards), (std::vector<std::string>{"/book/a.vcf", "/book/b.vcf"}));
  // From the full fetch's PROPFIND; the t2 of the incomplete round is dropped.
  EXPECT_EQ(fetched.changes.syncToken, "t3");
  EXPECT_EQ(RequestLines(), (std::vector<std::string>{"REPORT /book/", "REPORT /book/",
                                                      "PROPFIND /book/", "REPORT /book/"}));
}

TEST_F(ScriptedCardDavTest, AnswersToASyncCollection) {
  // t9 differs from the t1 sent, so a result with t9 shows that the token came from the full
  // fetch.
  const std::string tokenPropfind =
      kMultistatus + std::string(
                         "<response><href>/book/</href><propstat><prop><sync-token>t9"
                         "</sync-token></prop><status>HTTP/1.1 200 OK</status>"
                         "</propstat></response></multistatus>");
  const std::string everyCard =
      kMultistatus + WithCard("/book/a.vcf", "\"a1\"", "a") + "</multistatus>";
  struct Case {
    const char* name;
    Answer answer;
    SyncFailureKind failure;  // None: a full fetch follows
    // Compared for failures alone. A 404 is turned into NotAddressBook and leaves the status at 0,
    // while a ServerError keeps the number.
    int status;
  };
  // Two rows have a 403, and the body decides between them: with valid-sync-token from the DAV:
  // namespace, under a prefix or not, the token is at fault and a full fetch helps; with any other
  // body it is an error.
  const std::vector<Case> cases = {
      {"412", {412, ""}, SyncFailureKind::None, 0},
      {"409 valid-sync-token",
       {409, "<d:error xmlns:d=\"DAV:\"><d:valid-sync-token/></d:error>"},
       SyncFailureKind::None,
       0},
      {"403 valid-sync-token",
       {403, "<error xmlns=\"DAV:\"><valid-sync-token /></error>"},
       SyncFailureKind::None,
       0},
      {"403 for another reason", {403, "Forbidden"}, SyncFailureKind::ServerError, 403},
      {"500", {500, "oops"}, SyncFailureKind::ServerError, 500},
      {"404", {404, ""}, SyncFailureKind::NotAddressBook, 0},
      {"207 that is no XML", {207, "<html>proxy error</html>"}, SyncFailureKind::BadResponse, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one folder and so one log; emptied, it shows the requests of this case
    // alone.
    dir_.Write("requests.log", "");
    // The second REPORT answer and the PROPFIND are there for the cases that fall back; for the
    // others they must stay unasked, as the check of the request lines shows.
    Serve({{"REPORT /book/", {c.answer, {207, everyCard}}},
           {"PROPFIND /book/", {{207, tokenPropfind}}}});
    const Fetched fetched = Fetch("/book/", Known("t1"));
    // The log is read from the folder, so it can still be looked at after the server has gone.
    server_.reset();
    EXPECT_EQ(fetched.failure.kind, c.failure) << Why(fetched.failure);
    if (c.failure == SyncFailureKind::None) {
      EXPECT_TRUE(fetched.changes.full);
      EXPECT_EQ(Hrefs(fetched.changes.cards), std::vector<std::string>{"/book/a.vcf"});
      EXPECT_EQ(fetched.changes.syncToken, "t9");
    } else {
      EXPECT_EQ(fetched.failure.status, c.status);
      EXPECT_EQ(fetched.failure.host, "127.0.0.1");
      EXPECT_TRUE(fetched.changes.cards.empty());
      EXPECT_EQ(RequestLines(), std::vector<std::string>{"REPORT /book/"});
    }
  }
  // The user's words for a server error carry the status's own.
  dir_.Write("requests.log", "");
  Serve({{"REPORT /book/", {{500, "oops"}}}});
  // The script gives a status but no reason phrase, so the server adds the usual one for 500. The
  // body "oops" does not reach the message.
  EXPECT_EQ(SyncFailureText(Fetch("/book/", Known("t1")).failure),
            "Der Server 127.0.0.1 antwortete mit dem Fehler 500 (Internal Server Error).");
}

TEST_F(ScriptedCardDavTest, NoCallbackAfterAbortOrOnceCardDavIsGone) {
  Serve(
      {{"REPORT /book/", {{207, kMultistatus + SyncToken("t1") + std::string("</multistatus>")}}}});
  // Counted by both callbacks below, neither of which may run.
  int calls = 0;
  // The event loop has not run yet, so the abort comes before any answer could be delivered.
  dav_.Fetch(Url("/book/"), Known("t1"), [&](CardChanges, const SyncFailure&) { ++calls; });
  dav_.Abort();
  // A second CardDav on the same DavHttp, destroyed with its request still under way while http_
  // lives on.
  auto gone = std::make_unique<CardDav>(http_);
  gone->Fetch(Url("/book/"), Known("t1"), [&](CardChanges, const SyncFailure&) { ++calls; });
  gone.reset();
  // The second request still runs in DavHttp; its answer finds no CardDav to give it to.
  QEventLoop loop;
  QTimer poll;
  // Asks DavHttp itself whether it is done, since no callback is expected that could end the loop.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!http_.Busy())
      loop.quit();
  });
  poll.start(10);
  // A bound, in case the request never ends.
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  loop.exec();
  // Shows that the loop ended because the request did and not because of the bound; otherwise a
  // count of zero would prove nothing.
  EXPECT_FALSE(http_.Busy());
  EXPECT_EQ(calls, 0);

  // And the next check runs as ever.
  const Fetched fetched = Fetch("/book/", Known("t1"));
  EXPECT_EQ(fetched.failure.kind, SyncFailureKind::None) << Why(fetched.failure);
  EXPECT_EQ(fetched.changes.syncToken, "t1");
}

}  // namespace
}  // namespace jb

// A main of its own, because Qt's event loop and network need a QCoreApplication that lives as
// long as the tests run.
int main(int argc, char** argv) {
  // Comes before Qt or a test can look at the environment: with a proxy set there, requests to the
  // loopback servers could be sent to it instead.
  jb::test::DropProxyEnvironment();
  ::testing::InitGoogleTest(&argc, argv);
  // Made after GoogleTest has taken its own flags out of argv, so Qt sees just the rest.
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
