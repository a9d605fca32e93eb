// CardDAV discovery and checks against a real Radicale on loopback, with the requests that reached
// it counted from its log.

#include "subscription/qt/CardDav.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "subscription/qt/DavHttp.h"
#include "tests/subscription/qt/RadicaleServer.h"

namespace jb {
namespace {

using test::RadicaleServer;

const std::string kUser = "anna";
const std::string kPassword = "geheim";

std::string VCard(const std::string& uid, const std::string& name, const std::string& birthday) {
  return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + name + "\r\nN:" + name +
         ";;;;\r\nBDAY:" + birthday + "\r\nEND:VCARD\r\n";
}

// A failure for a test's message: the kind by number, the host and the status.
std::string Why(const SyncFailure& failure) {
  return "failure " + std::to_string(static_cast<int>(failure.kind)) + " at " + failure.host +
         " status " + std::to_string(failure.status) + " " + failure.detail;
}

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

const SubscribedCard* CardAt(const std::vector<SubscribedCard>& cards, const std::string& href) {
  for (const SubscribedCard& card : cards) {
    if (card.href == href)
      return &card;
  }
  return nullptr;
}

class CardDavTest : public ::testing::Test {
 protected:
  CardDavTest() : http_(QSslConfiguration::defaultConfiguration(), Limits()), dav_(http_) {
    server_.AddUser(kUser, kPassword);
    http_.SetCredentials(QString::fromStdString(kUser), QString::fromStdString(kPassword));
  }

  static DavLimits Limits() {
    DavLimits limits;
    limits.timeout = std::chrono::seconds(5);
    return limits;
  }

  // Runs the event loop until done has been called, within a bound.
  template <typename Start>
  void Await(Start start) {
    QEventLoop loop;
    bool finished = false;
    start([&] {
      finished = true;
      loop.quit();
    });
    if (!finished) {
      QTimer::singleShot(20000, &loop, &QEventLoop::quit);
      loop.exec();
    }
    ASSERT_TRUE(finished) << "no answer within 20 s\n" << server_.Log();
  }

  Discovered Discover(const QUrl& address) {
    Discovered result;
    Await([&](auto finish) {
      dav_.Discover(address,
                    [&, finish](std::vector<AddressBookInfo> books, const SyncFailure& failure) {
                      result = {std::move(books), failure};
                      finish();
                    });
    });
    return result;
  }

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

  // What a check left for the next one: the cards and the token of a full fetch.
  static ContactsSettings After(const CardChanges& changes) {
    ContactsSettings settings;
    settings.cards = changes.cards;
    settings.syncToken = changes.syncToken;
    return settings;
  }

  // The requests that reached the server since first, as "METHOD /path".
  std::vector<std::string> RequestsSince(std::size_t first) const {
    const std::vector<std::string> all = server_.Requests();
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(first, all.size())), all.end()};
  }

  void Put(const std::string& href, const std::string& vcard) {
    const int status = server_.PutCard(kUser, kPassword, href, vcard);
    ASSERT_TRUE(status == 201 || status == 204) << href << ": " << status;
  }

  // Anna's address book "Freunde" with two cards.
  void TwoCards() {
    server_.CreateAddressBook(kUser, kPassword, "/anna/books/", "Freunde");
    Put("/anna/books/bert.vcf", VCard("uid-bert", "Bert Beispiel", "1970-02-03"));
    Put("/anna/books/clara.vcf", VCard("uid-clara", "Clara Muster", "1985-11-20"));
  }

  RadicaleServer server_;
  DavHttp http_;
  CardDav dav_;
};

TEST_F(CardDavTest, ServerAddressListsItsAddressBooksByName) {
  server_.CreateAddressBook(kUser, kPassword, "/anna/zoo/", "Zoo");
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

TEST_F(CardDavTest, AddressBookOwnAddressIsTakenAsItIs) {
  server_.CreateAddressBook(kUser, kPassword, "/anna/books/", "Freunde");
  server_.CreateAddressBook(kUser, kPassword, "/anna/other/", "Andere");
  const std::size_t before = server_.RequestCount();

  const Discovered found = Discover(server_.Url("/anna/books/"));
  ASSERT_EQ(found.failure.kind, SyncFailureKind::None) << Why(found.failure);
  ASSERT_EQ(found.books.size(), 1u);
  EXPECT_EQ(found.books[0].displayName, "Freunde");
  EXPECT_EQ(found.books[0].url, server_.Url("/anna/books/"));
  EXPECT_EQ(RequestsSince(before), std::vector<std::string>{"PROPFIND /anna/books/"});
}

TEST_F(CardDavTest, NoAddressBookToBeFound) {
  // A calendar's address leads through the principal to a home that holds no address book.
  server_.CreateCalendar(kUser, kPassword, "/anna/cal/", "Termine");
  for (const char* address : {"/anna/cal/", "/"}) {
    SCOPED_TRACE(address);
    const Discovered found = Discover(server_.Url(address));
    EXPECT_EQ(found.failure.kind, SyncFailureKind::NotAddressBook);
    EXPECT_EQ(found.failure.host, "127.0.0.1");
    EXPECT_TRUE(found.books.empty());
  }
}

TEST_F(CardDavTest, RefusedPasswordIsSaidAsSuchNotAsNoAddressBook) {
  server_.CreateAddressBook(kUser, kPassword, "/anna/books/", "Freunde");
  http_.SetCredentials(QString::fromStdString(kUser), "falsch");
  const Discovered found = Discover(server_.Url("/"));
  EXPECT_EQ(found.failure.kind, SyncFailureKind::PasswordWrong);
  EXPECT_TRUE(found.books.empty());
}

TEST_F(CardDavTest, FirstCheckReadsEveryCardAndKeepsTheToken) {
  TwoCards();
  const std::size_t before = server_.RequestCount();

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
  EXPECT_EQ(RequestsSince(before),
            (std::vector<std::string>{"PROPFIND /anna/books/", "REPORT /anna/books/"}));
}

TEST_F(CardDavTest, LaterCheckFetchesOnlyWhatChanged) {
  TwoCards();
  const Fetched first = Fetch("/anna/books/", {});
  ASSERT_EQ(first.failure.kind, SyncFailureKind::None) << Why(first.failure);

  Put("/anna/books/dora.vcf", VCard("uid-dora", "Dora Neu", "1990-07-14"));
  Put("/anna/books/bert.vcf", VCard("uid-bert", "Bert Geändert", "1970-02-04"));
  ASSERT_EQ(server_.DeleteCard(kUser, kPassword, "/anna/books/clara.vcf"), 200);
  const std::size_t before = server_.RequestCount();

  const Fetched later = Fetch("/anna/books/", After(first.changes));
  ASSERT_EQ(later.failure.kind, SyncFailureKind::None) << Why(later.failure);
  EXPECT_FALSE(later.changes.full);
  EXPECT_EQ(Hrefs(later.changes.cards),
            (std::vector<std::string>{"/anna/books/bert.vcf", "/anna/books/dora.vcf"}));
  EXPECT_EQ(later.changes.removed, std::vector<std::string>{"/anna/books/clara.vcf"});
  const SubscribedCard* bert = CardAt(later.changes.cards, "/anna/books/bert.vcf");
  ASSERT_NE(bert, nullptr);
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
  server_.Stop();
  server_.Start();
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

  ContactsSettings last = After(first.changes);
  for (SubscribedCard& card : last.cards) {
    if (card.href == second.changes.cards[0].href)
      card = second.changes.cards[0];
  }
  const std::size_t before = server_.RequestCount();
  const Fetched third = Fetch("/anna/books/", last);
  ASSERT_EQ(third.failure.kind, SyncFailureKind::None) << Why(third.failure);
  EXPECT_TRUE(third.changes.cards.empty());
  EXPECT_EQ(third.changes.syncToken, second.changes.syncToken);
  EXPECT_EQ(RequestsSince(before), std::vector<std::string>{"REPORT /anna/books/"});
}

TEST_F(CardDavTest, TokenTheServerRefusesMeansAFullFetch) {
  TwoCards();
  const Fetched first = Fetch("/anna/books/", {});
  ASSERT_EQ(first.failure.kind, SyncFailureKind::None) << Why(first.failure);
  ContactsSettings last = After(first.changes);
  last.syncToken = "http://radicale.org/ns/sync/0000000000000000";
  const std::size_t before = server_.RequestCount();

  const Fetched again = Fetch("/anna/books/", last);
  ASSERT_EQ(again.failure.kind, SyncFailureKind::None) << Why(again.failure);
  EXPECT_TRUE(again.changes.full);
  EXPECT_EQ(Hrefs(again.changes.cards), Hrefs(first.changes.cards));
  EXPECT_EQ(again.changes.syncToken, first.changes.syncToken);
  EXPECT_EQ(RequestsSince(before),
            (std::vector<std::string>{"REPORT /anna/books/", "PROPFIND /anna/books/",
                                      "REPORT /anna/books/"}));
}

TEST_F(CardDavTest, NamesBeyondWindows1252) {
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
  const std::string record(card.records[0].begin(), card.records[0].end());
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
  server_.Stop();
  const Fetched fetched = Fetch("/anna/books/", {});
  EXPECT_EQ(fetched.failure.kind, SyncFailureKind::ConnectionFailed);
  EXPECT_TRUE(fetched.changes.cards.empty());
}

TEST_F(CardDavTest, AddressBookGoneIsNoAddressBook) {
  TwoCards();
  const Fetched first = Fetch("/anna/books/", {});
  ASSERT_EQ(first.failure.kind, SyncFailureKind::None) << Why(first.failure);
  ASSERT_EQ(server_.DeleteCard(kUser, kPassword, "/anna/books/"), 200);
  for (const bool withToken : {false, true}) {
    SCOPED_TRACE(withToken ? "sync-collection" : "full");
    const Fetched fetched =
        Fetch("/anna/books/", withToken ? After(first.changes) : ContactsSettings{});
    EXPECT_NE(fetched.failure.kind, SyncFailureKind::None);
    EXPECT_TRUE(fetched.changes.cards.empty());
  }
}

}  // namespace
}  // namespace jb

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
