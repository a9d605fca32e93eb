// ContactsSync end to end on real files: a vCard folder, a loopback listener that never answers or
// counts who knocks, and a Radicale server of the test's own.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/Paths.h"
#include "subscription/ContactsSettings.h"
#include "subscription/ContactsStore.h"
#include "subscription/SyncFailure.h"
#include "subscription/qt/ContactsSync.h"
#include "tests/fakes/FailingCalls.h"
#include "tests/fakes/FakePasswordStore.h"
#include "tests/fakes/TempDir.h"
#include "tests/subscription/qt/LoopbackServer.h"
#include "tests/subscription/qt/RadicaleServer.h"

namespace jb {
namespace {

using namespace std::chrono_literals;
using test::TempDir;

// Runs the event loop until done() holds; false where limit passed first.
bool SpinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limit.count())
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
  }
  return true;
}

// Runs the event loop for span, for what must not come.
void SpinFor(std::chrono::milliseconds span) {
  SpinUntil([] { return false; }, span);
}

std::string Card(const std::string& uid, const std::string& given, const std::string& family,
                 const std::string& birthday) {
  return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + given + " " + family +
         "\r\nN:" + family + ";" + given + ";;;\r\nBDAY:" + birthday + "\r\nEND:VCARD\r\n";
}

// What a ContactsSync told: every Finished and how often KONTAKTE.INI changed.
struct Signals {
  explicit Signals(ContactsSync& sync) {
    QObject::connect(&sync, &ContactsSync::Finished,
                     [this](CheckOrigin origin, const CheckOutcome& outcome) {
                       finished.push_back({origin, outcome});
                     });
    QObject::connect(&sync, &ContactsSync::SettingsChanged, [this] { ++settingsChanged; });
  }
  struct Finish {
    CheckOrigin origin;
    CheckOutcome outcome;
  };
  std::vector<Finish> finished;
  int settingsChanged = 0;
};

// A loopback port that accepts and never answers, counting the connections.
class SilentServer {
 public:
  SilentServer() {
    if (!server_.listen(QHostAddress::LocalHost))
      throw std::runtime_error("cannot listen on loopback");
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        ++connections_;
        QObject::connect(socket, &QTcpSocket::readyRead,
                         [this, socket] { received_ += socket->readAll().toStdString(); });
      }
    });
  }
  std::string Url(const std::string& path = "/") const {
    return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + path;
  }
  int Connections() const { return connections_; }
  const std::string& Received() const { return received_; }

 private:
  QTcpServer server_;
  int connections_ = 0;
  std::string received_;
};

class ContactsSyncTest : public ::testing::Test {
 protected:
  ContactsSyncTest() { std::filesystem::create_directory(Folder()); }

  std::string Folder() const { return book_.File("karten"); }
  void PutCard(const std::string& file, const std::string& text) const {
    book_.Write("karten/" + file, text);
  }
  void DropCard(const std::string& file) const {
    std::filesystem::remove(book_.File("karten/" + file));
  }

  ContactsSettings FolderSettings() const {
    ContactsSettings settings;
    settings.address = Folder();
    return settings;
  }

  // A ContactsSync of the data directory as the program makes one at its start, with a password
  // store of its own whose script passwords_ then is; noService carries over, as the desktop's
  // Secret Service would from one start to the next.
  std::unique_ptr<ContactsSync> MakeSync() {
    auto store = std::make_unique<test::FakePasswordStore>();
    const bool noService = passwords_ != nullptr && passwords_->noService;
    passwords_ = store->Script();
    passwords_->noService = noService;
    SyncEnvironment environment;
    environment.limits.timeout = timeout_;
    environment.passwords = std::move(store);
    environment.now = [this] { return now_; };
    return std::make_unique<ContactsSync>(data_.Path(), std::move(environment));
  }
  int PasswordReads() const {
    return static_cast<int>(std::count_if(passwords_->calls.begin(), passwords_->calls.end(),
                                          [](const test::PasswordCall& call) {
                                            return call.kind == test::PasswordCall::Kind::Read;
                                          }));
  }

  // The outcome of the next Finished, which must come.
  static CheckOutcome Await(Signals& seen) {
    const std::size_t before = seen.finished.size();
    EXPECT_TRUE(SpinUntil([&] { return seen.finished.size() > before; })) << "no Finished";
    return seen.finished.size() > before ? seen.finished.back().outcome : CheckOutcome{};
  }

  std::string ContactsFile() const { return data_.Read(kContactsFileName); }
  bool HasFile(std::string_view name) const { return std::filesystem::exists(data_.File(name)); }
  ContactsSettings Stored() const {
    auto settings = ReadContactsSettings(data_.Path());
    EXPECT_TRUE(settings.has_value()) << "no KONTAKTE.INI";
    return settings.value_or(ContactsSettings{});
  }
  static std::vector<std::string> Hrefs(const ContactsSettings& settings) {
    std::vector<std::string> hrefs;
    for (const SubscribedCard& card : settings.cards)
      hrefs.push_back(card.href);
    std::sort(hrefs.begin(), hrefs.end());
    return hrefs;
  }

  TempDir data_;
  TempDir book_;
  std::int64_t now_ = 1'800'000'000;
  // Beyond Radicale's pause after a wrong password; the silent server's test sets less.
  std::chrono::milliseconds timeout_ = 5s;
  std::shared_ptr<test::PasswordScript> passwords_;
};

// --- A folder of vCards ---

TEST_F(ContactsSyncTest, FirstCheckOfAFolderBuildsTheContactsFile) {
  PutCard("anna.vcf", Card("uid-anna", "Anna", "Berg", "1980-05-17"));
  PutCard("bert.vcf", Card("uid-bert", "Bert", "Stahl", "1975-11-02"));
  auto sync = MakeSync();
  Signals seen(*sync);
  ASSERT_TRUE(sync->Subscribe(FolderSettings(), {}));
  EXPECT_TRUE(sync->Busy());

  const CheckOutcome outcome = Await(seen);
  ASSERT_TRUE(outcome.ok()) << SyncFailureText(outcome.failure);
  EXPECT_EQ(seen.finished.back().origin, CheckOrigin::ByHand);
  EXPECT_TRUE(outcome.changed);
  EXPECT_EQ(outcome.count.contacts, 2u);
  EXPECT_EQ(outcome.count.birthdays, 2u);
  EXPECT_FALSE(sync->Busy());

  const std::string contacts = ContactsFile();
  EXPECT_EQ(contacts.size(), 2 * kEventRecordSize);
  EXPECT_NE(contacts.find("Berg"), std::string::npos);
  EXPECT_NE(contacts.find("Stahl"), std::string::npos);
  const ContactsSettings stored = Stored();
  EXPECT_EQ(Hrefs(stored), (std::vector<std::string>{"anna.vcf", "bert.vcf"}));
  EXPECT_EQ(stored.lastCheck, now_);
  EXPECT_TRUE(stored.lastError.empty());
  EXPECT_EQ(sync->Settings(), stored);
  EXPECT_GE(seen.settingsChanged, 1);
}

TEST_F(ContactsSyncTest, CardsAddedAndRemovedInTheFolderFollowAtTheNextCheck) {
  PutCard("anna.vcf", Card("uid-anna", "Anna", "Berg", "1980-05-17"));
  PutCard("bert.vcf", Card("uid-bert", "Bert", "Stahl", "1975-11-02"));
  auto sync = MakeSync();
  Signals seen(*sync);
  ASSERT_TRUE(sync->Subscribe(FolderSettings(), {}));
  ASSERT_TRUE(Await(seen).ok());

  DropCard("anna.vcf");
  PutCard("carl.vcf", Card("uid-carl", "Carl", "Weide", "1990-02-28"));
  now_ += 3600;
  sync->Check(CheckOrigin::Background);
  const CheckOutcome outcome = Await(seen);
  ASSERT_TRUE(outcome.ok()) << SyncFailureText(outcome.failure);
  EXPECT_EQ(seen.finished.back().origin, CheckOrigin::Background);
  EXPECT_TRUE(outcome.changed);
  EXPECT_EQ(outcome.count.contacts, 2u);

  const std::string contacts = ContactsFile();
  EXPECT_EQ(contacts.find("Berg"), std::string::npos);
  EXPECT_NE(contacts.find("Stahl"), std::string::npos);
  EXPECT_NE(contacts.find("Weide"), std::string::npos);
  EXPECT_EQ(Hrefs(Stored()), (std::vector<std::string>{"bert.vcf", "carl.vcf"}));
  EXPECT_EQ(Stored().lastCheck, now_);
}

TEST_F(ContactsSyncTest, ACheckThatFindsNothingNewLeavesTheContactsFileAlone) {
  PutCard("anna.vcf", Card("uid-anna", "Anna", "Berg", "1980-05-17"));
  auto sync = MakeSync();
  Signals seen(*sync);
  ASSERT_TRUE(sync->Subscribe(FolderSettings(), {}));
  ASSERT_TRUE(Await(seen).ok());
  const auto before = data_.Snapshot();

  now_ += 6 * 3600;
  sync->Check(CheckOrigin::Background);
  const CheckOutcome outcome = Await(seen);
  ASSERT_TRUE(outcome.ok()) << SyncFailureText(outcome.failure);
  EXPECT_FALSE(outcome.changed);
  EXPECT_EQ(outcome.count.contacts, 1u);
  const auto after = data_.Snapshot();
  EXPECT_EQ(after.at(std::string(kContactsFileName)), before.at(std::string(kContactsFileName)));
  EXPECT_EQ(Stored().lastCheck, now_);
}

TEST_F(ContactsSyncTest, AFolderThatIsGoneKeepsTheLastCopyAndSaysWhy) {
  PutCard("anna.vcf", Card("uid-anna", "Anna", "Berg", "1980-05-17"));
  auto sync = MakeSync();
  Signals seen(*sync);
  ASSERT_TRUE(sync->Subscribe(FolderSettings(), {}));
  ASSERT_TRUE(Await(seen).ok());
  const auto contactsBefore = data_.Snapshot().at(std::string(kContactsFileName));
  const ContactsSettings storedBefore = Stored();

  std::filesystem::remove_all(Folder());
  now_ += 6 * 3600;
  sync->Check(CheckOrigin::Background);
  const CheckOutcome outcome = Await(seen);
  EXPECT_EQ(outcome.failure.kind, SyncFailureKind::FolderUnreadable);
  EXPECT_FALSE(outcome.changed);
  EXPECT_EQ(outcome.count.contacts, 1u);  // the last copy still stands
  EXPECT_EQ(data_.Snapshot().at(std::string(kContactsFileName)), contactsBefore);
  const ContactsSettings stored = Stored();
  EXPECT_EQ(stored.lastError, SyncFailureText(outcome.failure));
  EXPECT_FALSE(stored.lastError.empty());
  EXPECT_EQ(stored.cards, storedBefore.cards);
  EXPECT_EQ(stored.lastCheck, storedBefore.lastCheck);
  EXPECT_EQ(sync->Settings(), stored);

  // The folder back: the error goes with the next check.
  std::filesystem::create_directory(Folder());
  PutCard("anna.vcf", Card("uid-anna", "Anna", "Berg", "1980-05-17"));
  sync->Check(CheckOrigin::Background);
  ASSERT_TRUE(Await(seen).ok());
  EXPECT_TRUE(Stored().lastError.empty());
}

TEST_F(ContactsSyncTest, FilesThatCannotBeWrittenFailTheCheckInWords) {
  PutCard("anna.vcf", Card("uid-anna", "Anna", "Berg", "1980-05-17"));
  auto sync = MakeSync();
  Signals seen(*sync);
  ASSERT_TRUE(sync->Subscribe(FolderSettings(), {}));
  ASSERT_TRUE(Await(seen).ok());
  PutCard("bert.vcf", Card("uid-bert", "Bert", "Stahl", "1975-11-02"));

  struct Case {
    const char* name;
    std::string_view file;  // the file whose rename fails
    bool contactsNew;       // KONTAKTE.DAT was replaced before the failure
  };
  for (const Case& c : {Case{"contacts file", kContactsFileName, false},
                        Case{"settings file", kContactsSettingsName, true}}) {
    SCOPED_TRACE(c.name);
    const auto before = data_.Snapshot();
    {
      test::FailingCalls failing(sys::Call::Rename, 0, EACCES, std::string(c.file));
      sync->Check(CheckOrigin::ByHand);
      const CheckOutcome outcome = Await(seen);
      EXPECT_EQ(outcome.failure.kind, SyncFailureKind::LocalFiles);
      EXPECT_NE(outcome.failure.detail.find(c.file), std::string::npos)
          << SyncFailureText(outcome.failure);
      EXPECT_EQ(outcome.changed, c.contactsNew);
      EXPECT_GT(failing.Failed(), 0);
    }
    const auto after = data_.Snapshot();
    if (!c.contactsNew) {
      EXPECT_EQ(after.at(std::string(kContactsFileName)),
                before.at(std::string(kContactsFileName)));
    }
    // KONTAKTE.INI is never half-written: the old one, with the error where it could take it.
    EXPECT_EQ(Hrefs(Stored()), (std::vector<std::string>{"anna.vcf"}));
    EXPECT_EQ(after.size(), before.size()) << "a scratch file was left behind";
  }
}

// --- Ending a check ---

TEST_F(ContactsSyncTest, AbortRightAfterCheckWritesNothingAndCallsNothingBack) {
  PutCard("anna.vcf", Card("uid-anna", "Anna", "Berg", "1980-05-17"));
  WriteContactsSettings(data_.Path(), FolderSettings());
  const auto before = data_.Snapshot();
  auto sync = MakeSync();
  Signals seen(*sync);

  sync->Check(CheckOrigin::ByHand);
  sync->Abort();
  EXPECT_FALSE(sync->Busy());
  SpinFor(200ms);
  EXPECT_TRUE(seen.finished.empty());
  EXPECT_EQ(data_.Snapshot(), before);

  // Nor does one that is destroyed.
  sync->Check(CheckOrigin::Background);
  sync.reset();
  SpinFor(200ms);
  EXPECT_TRUE(seen.finished.empty());
  EXPECT_EQ(data_.Snapshot(), before);
}

TEST_F(ContactsSyncTest, AbortWhileTheServerKeepsSilentWritesNothingAndCallsNothingBack) {
  SilentServer server;
  ContactsSettings settings;
  settings.address = server.Url();
  settings.addressBook = server.Url("/anna/kontakte/");
  WriteContactsSettings(data_.Path(), settings);
  const auto before = data_.Snapshot();
  timeout_ = 1s;
  auto sync = MakeSync();
  Signals seen(*sync);

  sync->Check(CheckOrigin::ByHand);
  ASSERT_TRUE(SpinUntil([&] { return !server.Received().empty(); }, 5s));
  sync->Abort();
  SpinFor(1500ms);  // past the time limit the check had
  EXPECT_TRUE(seen.finished.empty());
  EXPECT_EQ(data_.Snapshot(), before);
  EXPECT_FALSE(sync->Busy());
}

TEST_F(ContactsSyncTest, AServerThatNeverAnswersFailsAfterTheTimeLimit) {
  SilentServer server;
  ContactsSettings settings;
  settings.address = server.Url();
  settings.addressBook = server.Url("/anna/kontakte/");
  WriteContactsSettings(data_.Path(), settings);
  data_.Write(kContactsFileName, std::string(kEventRecordSize, ' '));
  const std::string contacts = ContactsFile();
  timeout_ = 1s;
  auto sync = MakeSync();
  Signals seen(*sync);

  sync->Check(CheckOrigin::Background);
  const CheckOutcome outcome = Await(seen);
  EXPECT_EQ(outcome.failure.kind, SyncFailureKind::Timeout);
  EXPECT_EQ(ContactsFile(), contacts);
  EXPECT_EQ(Stored().lastError, SyncFailureText(outcome.failure));
}

TEST_F(ContactsSyncTest, AnAnswerOfThePasswordStoreAfterAbortIsPassedOver) {
  SilentServer server;
  ContactsSettings settings;
  settings.address = server.Url();
  settings.user = "anna";
  settings.addressBook = server.Url("/anna/kontakte/");
  WriteContactsSettings(data_.Path(), settings);
  const auto before = data_.Snapshot();
  auto sync = MakeSync();
  passwords_->passwords[PasswordKey(data_.Path(), settings.address, settings.user)] = "geheim";
  passwords_->hold = true;
  Signals seen(*sync);

  sync->Check(CheckOrigin::ByHand);
  ASSERT_TRUE(SpinUntil([&] { return passwords_->Held() == 1; }));
  sync->Abort();
  passwords_->Release();
  SpinFor(300ms);
  EXPECT_TRUE(seen.finished.empty());
  EXPECT_EQ(server.Connections(), 0);
  EXPECT_EQ(data_.Snapshot(), before);
}

TEST_F(ContactsSyncTest, ACheckAskedForByHandMeanwhileMakesTheRunningOneByHand) {
  PutCard("anna.vcf", Card("uid-anna", "Anna", "Berg", "1980-05-17"));
  WriteContactsSettings(data_.Path(), FolderSettings());
  auto sync = MakeSync();
  Signals seen(*sync);
  sync->Check(CheckOrigin::Background);
  sync->Check(CheckOrigin::ByHand);
  Await(seen);
  SpinFor(100ms);
  ASSERT_EQ(seen.finished.size(), 1u);
  EXPECT_EQ(seen.finished[0].origin, CheckOrigin::ByHand);
}

// --- Subscribing and unsubscribing ---

TEST_F(ContactsSyncTest, SubscribingToAnotherAddressDropsTheOldCards) {
  PutCard("anna.vcf", Card("uid-anna", "Anna", "Berg", "1980-05-17"));
  auto sync = MakeSync();
  Signals seen(*sync);
  ASSERT_TRUE(sync->Subscribe(FolderSettings(), {}));
  ASSERT_TRUE(Await(seen).ok());

  // The same address again keeps what came in.
  ASSERT_TRUE(sync->Subscribe(FolderSettings(), {}));
  EXPECT_EQ(Hrefs(Stored()), (std::vector<std::string>{"anna.vcf"}));
  EXPECT_TRUE(HasFile(kContactsFileName));
  ASSERT_TRUE(Await(seen).ok());

  std::filesystem::create_directory(book_.File("andere"));
  book_.Write("andere/dora.vcf", Card("uid-dora", "Dora", "Linde", "1966-07-09"));
  ContactsSettings other;
  other.address = book_.File("andere");
  ASSERT_TRUE(sync->Subscribe(other, {}));
  // At once, before the check: none of the old book's events is announced as the new one's.
  EXPECT_TRUE(Stored().cards.empty());
  EXPECT_FALSE(HasFile(kContactsFileName));

  const CheckOutcome outcome = Await(seen);
  ASSERT_TRUE(outcome.ok()) << SyncFailureText(outcome.failure);
  EXPECT_EQ(Hrefs(Stored()), (std::vector<std::string>{"dora.vcf"}));
  EXPECT_EQ(ContactsFile().find("Berg"), std::string::npos);
  EXPECT_NE(ContactsFile().find("Linde"), std::string::npos);
}

TEST_F(ContactsSyncTest, SubscribingRefusesAPasswordInTheAddress) {
  auto sync = MakeSync();
  ContactsSettings settings;
  settings.address = "https://anna:geheim@cloud.example.org";
  settings.user = "anna";
  SyncFailure failure;
  EXPECT_FALSE(sync->Subscribe(settings, "geheim", &failure));
  EXPECT_EQ(failure.kind, SyncFailureKind::BadAddress);
  EXPECT_FALSE(HasFile(kContactsSettingsName));
  EXPECT_FALSE(sync->Subscribed());
}

TEST_F(ContactsSyncTest, SubscribingWhereTheSettingsCannotBeWrittenChangesNothing) {
  PutCard("anna.vcf", Card("uid-anna", "Anna", "Berg", "1980-05-17"));
  auto sync = MakeSync();
  Signals seen(*sync);
  SyncFailure failure;
  {
    test::FailingCalls failing(sys::Call::Rename, 0, EACCES, std::string(kContactsSettingsName));
    EXPECT_FALSE(sync->Subscribe(FolderSettings(), {}, &failure));
  }
  EXPECT_EQ(failure.kind, SyncFailureKind::LocalFiles);
  EXPECT_FALSE(sync->Subscribed());
  EXPECT_TRUE(data_.Entries().empty());
  SpinFor(100ms);
  EXPECT_TRUE(seen.finished.empty());
}

TEST_F(ContactsSyncTest, UnsubscribingRemovesBothFilesAndThePassword) {
  SilentServer server;
  auto sync = MakeSync();
  Signals seen(*sync);
  ContactsSettings settings;
  settings.address = server.Url();
  settings.user = "anna";
  settings.addressBook = server.Url("/anna/kontakte/");
  ASSERT_TRUE(sync->Subscribe(settings, "geheim"));
  data_.Write(kContactsFileName, std::string(kEventRecordSize, ' '));
  ASSERT_TRUE(SpinUntil([&] { return passwords_->passwords.size() == 1; }));
  EXPECT_EQ(passwords_->passwords.begin()->second, "geheim");
  EXPECT_EQ(data_.Read(kContactsSettingsName).find("geheim"), std::string::npos);

  EXPECT_TRUE(sync->Unsubscribe());
  EXPECT_TRUE(data_.Entries().empty());
  EXPECT_FALSE(sync->Subscribed());
  EXPECT_FALSE(sync->Busy());
  EXPECT_TRUE(SpinUntil([&] { return passwords_->passwords.empty(); }));
  SpinFor(100ms);
  EXPECT_TRUE(seen.finished.empty());
}

// --- The password ---

TEST_F(ContactsSyncTest, ARefusedPasswordStopsBackgroundChecksWithoutARequest) {
  SilentServer server;
  ContactsSettings settings;
  settings.address = server.Url();
  settings.user = "anna";
  settings.addressBook = server.Url("/anna/kontakte/");
  settings.passwordRejected = true;
  SyncFailure refused;
  refused.kind = SyncFailureKind::PasswordWrong;
  refused.host = "127.0.0.1";
  settings.lastError = SyncFailureText(refused);
  WriteContactsSettings(data_.Path(), settings);
  const auto before = data_.Snapshot();
  auto sync = MakeSync();
  passwords_->passwords[PasswordKey(data_.Path(), settings.address, settings.user)] = "alt";
  Signals seen(*sync);
  EXPECT_TRUE(sync->WaitingForPassword());

  sync->Check(CheckOrigin::Background);
  const CheckOutcome outcome = Await(seen);
  EXPECT_EQ(outcome.failure.kind, SyncFailureKind::PasswordWrong);
  SpinFor(100ms);
  EXPECT_EQ(server.Connections(), 0);
  EXPECT_EQ(PasswordReads(), 0);
  EXPECT_TRUE(Stored().passwordRejected);

  // By hand it asks the server again.
  sync->Check(CheckOrigin::ByHand);
  EXPECT_TRUE(SpinUntil([&] { return server.Connections() > 0; }, 5s));
  sync->Abort();
  EXPECT_EQ(data_.Snapshot().at(std::string(kContactsSettingsName)),
            before.at(std::string(kContactsSettingsName)));
}

TEST_F(ContactsSyncTest, WithoutASecretServiceThePasswordLastsOneRun) {
  SilentServer server;
  ContactsSettings settings;
  settings.address = server.Url();
  settings.user = "anna";
  settings.addressBook = server.Url("/anna/kontakte/");
  {
    auto sync = MakeSync();
    passwords_->noService = true;
    Signals seen(*sync);
    ASSERT_TRUE(sync->Subscribe(settings, "geheim"));
    ASSERT_TRUE(SpinUntil([&] { return server.Connections() == 1; }, 5s));
    sync->Abort();
    ASSERT_TRUE(SpinUntil([&] { return sync->PasswordInMemoryOnly(); }));
    EXPECT_FALSE(sync->WaitingForPassword());

    // Later in the same run the password comes from memory, and goes out.
    sync->Check(CheckOrigin::Background);
    EXPECT_TRUE(SpinUntil([&] { return server.Connections() == 2; }, 5s));
    sync->Abort();
    EXPECT_TRUE(passwords_->passwords.empty()) << "written where there is no service";
  }
  const std::string ini = data_.Read(kContactsSettingsName);
  EXPECT_EQ(ini.find("geheim"), std::string::npos);

  // The next start knows none: every check waits for the dialog, without a request.
  auto sync = MakeSync();
  Signals seen(*sync);
  for (const CheckOrigin origin : {CheckOrigin::Background, CheckOrigin::ByHand}) {
    sync->Check(origin);
    const CheckOutcome outcome = Await(seen);
    EXPECT_EQ(outcome.failure.kind, SyncFailureKind::PasswordMissing);
    EXPECT_TRUE(sync->WaitingForPassword());
  }
  SpinFor(100ms);
  EXPECT_EQ(server.Connections(), 2);
  EXPECT_EQ(Stored().lastError, SyncFailureText(seen.finished.back().outcome.failure));
}

// --- Trying before subscribing ---

TEST_F(ContactsSyncTest, TryingAFolderCountsItsCardsAndWritesNothing) {
  PutCard("anna.vcf", Card("uid-anna", "Anna", "Berg", "1980-05-17"));
  PutCard("bert.vcf", Card("uid-bert", "Bert", "Stahl", "1975-11-02"));
  auto sync = MakeSync();
  Signals seen(*sync);
  const auto before = data_.Snapshot();
  const auto folderBefore = book_.Snapshot("karten");

  // A trial ended by the next one is never answered.
  bool staleAnswered = false;
  sync->Try(FolderSettings(), {},
            [&](const CheckOutcome&, std::vector<AddressBookInfo>) { staleAnswered = true; });
  std::optional<CheckOutcome> tried;
  std::vector<AddressBookInfo> books{{}};
  sync->Try(FolderSettings(), {}, [&](const CheckOutcome& outcome, std::vector<AddressBookInfo> b) {
    tried = outcome;
    books = std::move(b);
  });
  EXPECT_FALSE(tried.has_value()) << "done within the call";
  ASSERT_TRUE(SpinUntil([&] { return tried.has_value(); }));
  ASSERT_TRUE(tried->ok()) << SyncFailureText(tried->failure);
  EXPECT_EQ(tried->count.contacts, 2u);
  EXPECT_EQ(tried->count.birthdays, 2u);
  EXPECT_TRUE(books.empty());
  SpinFor(100ms);
  EXPECT_FALSE(staleAnswered);
  EXPECT_EQ(data_.Snapshot(), before);
  EXPECT_EQ(book_.Snapshot("karten"), folderBefore);
  EXPECT_TRUE(seen.finished.empty());
  EXPECT_EQ(seen.settingsChanged, 0);
}

TEST_F(ContactsSyncTest, TryingRefusesWhatCannotBeFollowedWithoutARequest) {
  auto sync = MakeSync();
  struct Case {
    const char* address;
    SyncFailureKind kind;
  };
  for (const Case& c : {Case{"http://cloud.example.org/", SyncFailureKind::InsecureAddress},
                        Case{"https://", SyncFailureKind::BadAddress},
                        Case{"ftp://cloud.example.org/", SyncFailureKind::BadAddress}}) {
    SCOPED_TRACE(c.address);
    ContactsSettings candidate;
    candidate.address = c.address;
    candidate.user = "anna";
    std::optional<CheckOutcome> tried;
    sync->Try(candidate, "geheim",
              [&](const CheckOutcome& outcome, std::vector<AddressBookInfo>) { tried = outcome; });
    ASSERT_TRUE(SpinUntil([&] { return tried.has_value(); }));
    EXPECT_EQ(tried->failure.kind, c.kind);
  }
  EXPECT_TRUE(data_.Entries().empty());
}

// --- A CardDAV server ---

class ContactsSyncRadicaleTest : public ContactsSyncTest {
 protected:
  ContactsSyncRadicaleTest() {
    server_.AddUser(kUser, kPassword);
    server_.CreateAddressBook(kUser, kPassword, kBook, "Kontakte");
  }
  void PutServerCard(const std::string& file, const std::string& text) {
    ASSERT_EQ(server_.PutCard(kUser, kPassword, kBook + file, text) / 100, 2) << server_.Log();
  }
  ContactsSettings ServerSettings() const {
    ContactsSettings settings;
    settings.address = server_.Base();
    settings.user = kUser;
    return settings;
  }

  inline static const std::string kUser = "anna";
  inline static const std::string kPassword = "geheim";
  inline static const std::string kBook = "/anna/kontakte/";
  test::RadicaleServer server_;
};

TEST_F(ContactsSyncRadicaleTest, FirstCheckFindsTheBookAndLaterOnesFetchOnlyWhatChanged) {
  PutServerCard("anna.vcf", Card("uid-anna", "Anna", "Berg", "1980-05-17"));
  PutServerCard("bert.vcf", Card("uid-bert", "Bert", "Stahl", "1975-11-02"));
  auto sync = MakeSync();
  Signals seen(*sync);
  ASSERT_TRUE(sync->Subscribe(ServerSettings(), QString::fromStdString(kPassword)));
  CheckOutcome outcome = Await(seen);
  ASSERT_TRUE(outcome.ok()) << SyncFailureText(outcome.failure) << server_.Log();
  EXPECT_TRUE(outcome.changed);
  EXPECT_EQ(outcome.count.contacts, 2u);
  EXPECT_EQ(outcome.count.birthdays, 2u);
  ContactsSettings stored = Stored();
  EXPECT_EQ(QUrl(QString::fromStdString(stored.addressBook)).path().toStdString(), kBook);
  EXPECT_EQ(stored.addressBookName, "Kontakte");
  EXPECT_EQ(stored.cards.size(), 2u);
  EXPECT_NE(ContactsFile().find("Stahl"), std::string::npos);
  EXPECT_EQ(data_.Read(kContactsSettingsName).find(kPassword), std::string::npos);

  // Nothing new: the book is not looked for again, and KONTAKTE.DAT stays as it is.
  const auto contacts = data_.Snapshot().at(std::string(kContactsFileName));
  std::size_t requests = server_.RequestCount();
  sync->Check(CheckOrigin::Background);
  outcome = Await(seen);
  ASSERT_TRUE(outcome.ok()) << SyncFailureText(outcome.failure);
  EXPECT_FALSE(outcome.changed);
  EXPECT_EQ(server_.RequestCount() - requests, 1u);
  EXPECT_EQ(data_.Snapshot().at(std::string(kContactsFileName)), contacts);

  // A card added and one removed on the server.
  PutServerCard("carl.vcf", Card("uid-carl", "Carl", "Weide", "1990-02-28"));
  ASSERT_EQ(server_.DeleteCard(kUser, kPassword, kBook + "anna.vcf") / 100, 2);
  sync->Check(CheckOrigin::Background);
  outcome = Await(seen);
  ASSERT_TRUE(outcome.ok()) << SyncFailureText(outcome.failure);
  EXPECT_TRUE(outcome.changed);
  EXPECT_EQ(ContactsFile().find("Berg"), std::string::npos);
  EXPECT_NE(ContactsFile().find("Weide"), std::string::npos);
  EXPECT_EQ(Stored().cards.size(), 2u);

  // The next start fetches with the token it left, the password from the store.
  const auto kept = passwords_->passwords;
  sync.reset();
  auto next = MakeSync();
  passwords_->passwords = kept;
  Signals again(*next);
  requests = server_.RequestCount();
  next->Check(CheckOrigin::Background);
  outcome = Await(again);
  ASSERT_TRUE(outcome.ok()) << SyncFailureText(outcome.failure);
  EXPECT_FALSE(outcome.changed);
  EXPECT_EQ(outcome.count.contacts, 2u);
  EXPECT_LE(server_.RequestCount() - requests, 2u);  // a 401 first, where Basic is not known yet
}

TEST_F(ContactsSyncRadicaleTest, ARefusedPasswordIsRememberedAndTheBackgroundWaits) {
  PutServerCard("anna.vcf", Card("uid-anna", "Anna", "Berg", "1980-05-17"));
  {
    auto sync = MakeSync();
    Signals seen(*sync);
    ASSERT_TRUE(sync->Subscribe(ServerSettings(), "falsch"));
    const CheckOutcome outcome = Await(seen);
    EXPECT_EQ(outcome.failure.kind, SyncFailureKind::PasswordWrong);
    EXPECT_TRUE(sync->WaitingForPassword());
    const ContactsSettings stored = Stored();
    EXPECT_TRUE(stored.passwordRejected);
    EXPECT_EQ(stored.lastError, SyncFailureText(outcome.failure));
    EXPECT_FALSE(HasFile(kContactsFileName));
  }

  // At the next start too: the background does not knock again.
  auto sync = MakeSync();
  Signals seen(*sync);
  EXPECT_TRUE(sync->WaitingForPassword());
  const std::size_t requests = server_.RequestCount();
  sync->Check(CheckOrigin::Background);
  EXPECT_EQ(Await(seen).failure.kind, SyncFailureKind::PasswordWrong);
  EXPECT_EQ(server_.RequestCount(), requests);

  // The right password given: the wait is over.
  ContactsSettings settings = Stored();
  ASSERT_TRUE(sync->Subscribe(settings, QString::fromStdString(kPassword)));
  const CheckOutcome outcome = Await(seen);
  ASSERT_TRUE(outcome.ok()) << SyncFailureText(outcome.failure);
  EXPECT_FALSE(sync->WaitingForPassword());
  EXPECT_FALSE(Stored().passwordRejected);
  EXPECT_TRUE(Stored().lastError.empty());
  EXPECT_NE(ContactsFile().find("Berg"), std::string::npos);
}

TEST_F(ContactsSyncRadicaleTest, AServerThatStoppedLeavesTheLastCopy) {
  PutServerCard("anna.vcf", Card("uid-anna", "Anna", "Berg", "1980-05-17"));
  auto sync = MakeSync();
  Signals seen(*sync);
  ASSERT_TRUE(sync->Subscribe(ServerSettings(), QString::fromStdString(kPassword)));
  ASSERT_TRUE(Await(seen).ok());
  const auto contacts = data_.Snapshot().at(std::string(kContactsFileName));
  const ContactsSettings before = Stored();

  server_.Stop();
  sync->Check(CheckOrigin::Background);
  const CheckOutcome outcome = Await(seen);
  EXPECT_EQ(outcome.failure.kind, SyncFailureKind::ConnectionFailed);
  EXPECT_EQ(outcome.count.contacts, 1u);
  EXPECT_EQ(data_.Snapshot().at(std::string(kContactsFileName)), contacts);
  ContactsSettings stored = Stored();
  EXPECT_EQ(stored.lastError, SyncFailureText(outcome.failure));
  EXPECT_FALSE(stored.passwordRejected);
  stored.lastError.clear();
  EXPECT_EQ(stored, before);

  server_.Start();
  sync->Check(CheckOrigin::Background);
  ASSERT_TRUE(Await(seen).ok());
  EXPECT_TRUE(Stored().lastError.empty());
}

TEST_F(ContactsSyncRadicaleTest, TryingAServerListsItsBooksAndWritesNothing) {
  server_.CreateAddressBook(kUser, kPassword, "/anna/familie/", "Familie");
  server_.CreateCalendar(kUser, kPassword, "/anna/termine/", "Termine");
  ASSERT_EQ(server_.PutCard(kUser, kPassword, "/anna/familie/oma.vcf",
                            Card("uid-oma", "Erna", "Berg", "1940-03-01")) /
                100,
            2);
  PutServerCard("anna.vcf", Card("uid-anna", "Anna", "Berg", "1980-05-17"));
  PutServerCard("bert.vcf", Card("uid-bert", "Bert", "Stahl", "1975-11-02"));
  auto sync = MakeSync();
  Signals seen(*sync);
  const auto before = data_.Snapshot();

  std::optional<CheckOutcome> tried;
  std::vector<AddressBookInfo> books;
  sync->Try(ServerSettings(), QString::fromStdString(kPassword),
            [&](const CheckOutcome& outcome, std::vector<AddressBookInfo> found) {
              tried = outcome;
              books = std::move(found);
            });
  ASSERT_TRUE(SpinUntil([&] { return tried.has_value(); }));
  ASSERT_TRUE(tried->ok()) << SyncFailureText(tried->failure);
  ASSERT_EQ(books.size(), 2u);
  EXPECT_EQ(books[0].displayName, "Familie");
  EXPECT_EQ(books[1].displayName, "Kontakte");
  EXPECT_EQ(tried->count.contacts, 1u);  // the first book's
  EXPECT_EQ(data_.Snapshot(), before);
  EXPECT_TRUE(seen.finished.empty());

  // The other book chosen in the dialog.
  ContactsSettings chosen = ServerSettings();
  chosen.addressBook = books[1].url.toString().toStdString();
  tried.reset();
  sync->Try(chosen, QString::fromStdString(kPassword),
            [&](const CheckOutcome& outcome, std::vector<AddressBookInfo> found) {
              tried = outcome;
              books = std::move(found);
            });
  ASSERT_TRUE(SpinUntil([&] { return tried.has_value(); }));
  ASSERT_TRUE(tried->ok()) << SyncFailureText(tried->failure);
  EXPECT_EQ(tried->count.contacts, 2u);
  EXPECT_TRUE(books.empty());

  // Subscribed with none chosen, a check takes the first and remembers it.
  ASSERT_TRUE(sync->Subscribe(ServerSettings(), QString::fromStdString(kPassword)));
  ASSERT_TRUE(Await(seen).ok());
  EXPECT_EQ(Stored().addressBookName, "Familie");
  EXPECT_EQ(Stored().cards.size(), 1u);
  EXPECT_EQ(passwords_->passwords.size(), 1u);
  EXPECT_EQ(PasswordReads(), 0);
}

}  // namespace
}  // namespace jb

int main(int argc, char** argv) {
  // A stopped server must fail to connect, not be answered by the machine's proxy.
  jb::test::DropProxyEnvironment();
  ::testing::InitGoogleTest(&argc, argv);
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
