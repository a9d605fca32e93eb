// "Adressbuch abonnieren": what the fields, the keys and the buttons ask of the subscription, and
// what the dialog shows of it, against a host that records each call and answers "Prüfen" when
// the test says.

#include "shell/SubscriptionDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/Transliterate.h"
#include "subscription/ContactsStore.h"
#include "subscription/qt/ContactsSync.h"
#include "subscription/qt/DavHttp.h"
#include "tests/fakes/DialogChecks.h"
#include "tests/fakes/FakePlatform.h"
#include "tests/fakes/TypeKeys.h"

namespace jb {
namespace {

using test::Child;
using test::ScriptedBoxes;
using test::TypeKeys;

// Takes the place of the real subscription behind the dialog. A test sets the public fields to
// choose what the dialog is told, and reads the logged calls afterwards. A check never ends by
// itself: Try parks the callback in pending until the test calls Answer, so the time between click
// and answer can be looked at. Subscribe and Unsubscribe change settings only where they succeed,
// so a failed call leaves the dialog the subscription it had.
class RecordingHost : public SubscriptionHost {
 public:
  struct Call {
    ContactsSettings settings;
    QString password;
  };

  const std::optional<ContactsSettings>& Settings() const override { return settings; }
  bool PasswordInMemoryOnly() const override { return inMemoryOnly; }
  bool WaitingForPassword() const override { return waiting; }
  // Logs the call and keeps done without calling it. Answer later takes entries out of pending but
  // leaves tries alone, so tries stays the full count of checks asked for.
  void Try(ContactsSettings candidate, const QString& password, ContactsSync::Tried done) override {
    tries.push_back({std::move(candidate), password});
    pending.push_back(std::move(done));
  }
  bool Subscribe(ContactsSettings wanted, const QString& password, SyncFailure* failure) override {
    // Logged before anything else, so a call that is about to fail counts too. wanted is copied
    // here because it is still needed below, where it is moved into settings.
    subscribes.push_back({wanted, password});
    if (subscribeFailure.kind != SyncFailureKind::None) {
      if (failure != nullptr)
        *failure = subscribeFailure;
      return false;
    }
    settings = std::move(wanted);
    return true;
  }
  // Asks the rule the HTTP layer itself has, so the tests of refused addresses run against that
  // rule and not against a copy of it kept here.
  bool IsSafeAddress(const QUrl& url) const override { return DavHttp::IsSafeUrl(url); }
  bool Unsubscribe() override {
    ++unsubscribes;
    if (!unsubscribeWorks)
      return false;
    settings.reset();
    return true;
  }

  // Answers the oldest "Prüfen" still open.
  void Answer(const CheckOutcome& outcome, std::vector<AddressBookInfo> books = {}) {
    // ASSERT leaves this function at once, so front() is not reached on an empty vector. It does
    // not end the test that called Answer; that one runs on with the failure noted.
    ASSERT_FALSE(pending.empty());
    // Moved out and erased before the call: a callback that starts another check pushes onto
    // pending, which may move the vector's elements while one of them is still running.
    ContactsSync::Tried done = std::move(pending.front());
    pending.erase(pending.begin());
    done(outcome, std::move(books));
  }

  // Empty means that nothing is subscribed. Subscribe fills it, Unsubscribe empties it, and tests
  // may set it directly before or while a dialog is open.
  std::optional<ContactsSettings> settings;
  bool inMemoryOnly = false;
  bool waiting = false;
  // With kind None, as it starts out, Subscribe succeeds; any other kind makes it fail and is
  // handed to the caller.
  SyncFailure subscribeFailure;
  bool unsubscribeWorks = true;
  std::vector<Call> tries;
  std::vector<Call> subscribes;
  std::vector<ContactsSync::Tried> pending;
  int unsubscribes = 0;
};

// host defaults to the server most cases here use. For LocalFiles the tests pass a path in its
// place.
SyncFailure Failure(SyncFailureKind kind, std::string host = "cloud.example.org") {
  SyncFailure failure;
  failure.kind = kind;
  failure.host = std::move(host);
  return failure;
}

// Without an argument this is a check that went well. The counts are filled in even beside a
// failure, so a dialog that showed them in that case would be noticed by its box text.
CheckOutcome Outcome(SyncFailure failure = {}) {
  CheckOutcome outcome;
  outcome.failure = std::move(failure);
  outcome.count = {.contacts = 3, .birthdays = 2, .events = 2};
  return outcome;
}

// Sets only address and user and leaves the other members at their defaults: no address book and
// no trace of an earlier check. Tests that expect more add it themselves.
ContactsSettings Subscription(std::string address, std::string user = "anna") {
  ContactsSettings settings;
  settings.address = std::move(address);
  settings.user = std::move(user);
  return settings;
}

// Each test gets its own host and boxes, and the dialogs it opens work on these same two objects.
// Tests that loop assign a fresh RecordingHost per round; the dialog of the round before is
// destroyed by then, as it is local to the loop body.
class SubscriptionDialogTest : public ::testing::Test {
 protected:
  // Opens the dialog on the host as it stands, so a test prepares host first. The wait matters for
  // the keyboard tests: QApplication::focusWidget() is null as long as no window of the program is
  // active.
  std::unique_ptr<SubscriptionDialog> Open() {
    auto dialog = std::make_unique<SubscriptionDialog>(nullptr, host, boxes);
    dialog->show();
    dialog->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    return dialog;
  }
  static QLineEdit* Field(const QDialog& dialog, const char* name) {
    return Child<QLineEdit>(dialog, name);
  }
  static QPushButton* Button(const QDialog& dialog, const char* name) {
    return Child<QPushButton>(dialog, name);
  }
  static QLabel* Label(const QDialog& dialog, const char* name) {
    return Child<QLabel>(dialog, name);
  }
  // What the user sees of a label: nothing where it is hidden.
  static QString Shown(const QDialog& dialog, const char* name) {
    // isVisibleTo asks whether the label would show if the dialog did, so the result does not hang
    // on the dialog being on the screen. A hidden label gives an empty string even where it still
    // holds text.
    const QLabel* label = Label(dialog, name);
    return label->isVisibleTo(&dialog) ? label->text() : QString();
  }

  RecordingHost host;
  ScriptedBoxes boxes;
};

// Address, Tab, user, Tab, password, Return: the subscription as typed, and the dialog closes.
TEST_F(SubscriptionDialogTest, TypingTheFieldsInTabOrderAndReturnSubscribes) {
  struct Case {
    const char* name;
    QString address;
    QString user;
    QString password;
  };
  const std::vector<Case> cases = {
      {"a server", QStringLiteral("https://cloud.example.org"), QStringLiteral("anna"),
       QStringLiteral("geh\u00E9im")},
      // A folder needs neither: the two fields are passed over empty.
      {"a folder", QStringLiteral("/home/anna/kontakte"), QString(), QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh log for each round, or the second case would find two subscribes. boxes is not
    // reset, so its check at the end covers both rounds.
    host = RecordingHost();
    auto dialog = Open();
    ASSERT_EQ(QApplication::focusWidget(), Field(*dialog, "addressEdit"));
    EXPECT_EQ(Field(*dialog, "passwordEdit")->echoMode(), QLineEdit::Password);
    // Return in a line edit presses the dialog's default button; this is what the last key of the
    // sequence below relies on.
    EXPECT_TRUE(Button(*dialog, "applyButton")->isDefault());

    // The keys go to whichever widget has the focus, not to a field looked up by name. So the text
    // lands in the right setting only if the Tab order is right.
    TypeKeys(QApplication::focusWidget(), c.address);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), Field(*dialog, "userEdit"));
    TypeKeys(QApplication::focusWidget(), c.user);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), Field(*dialog, "passwordEdit"));
    TypeKeys(QApplication::focusWidget(), c.password);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

    ASSERT_EQ(host.subscribes.size(), 1u);
    EXPECT_EQ(host.subscribes[0].settings,
              Subscription(c.address.toStdString(), c.user.toStdString()));
    EXPECT_EQ(host.subscribes[0].password, c.password);
    // "Übernehmen" subscribes straight away, without a trial check first.
    EXPECT_TRUE(host.tries.empty());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(boxes.boxes.empty());
  }
}

TEST_F(SubscriptionDialogTest, TabGoesOnFromThePasswordToTheButtons) {
  auto dialog = Open();
  Field(*dialog, "passwordEdit")->setFocus();
  std::vector<QString> order;
  // Three presses walk through the buttons that are on, the fourth wraps round to the address and
  // the fifth reaches the user field, one short of the password where the walk began.
  for (int i = 0; i < 5; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    order.push_back(QApplication::focusWidget()->objectName());
  }
  // The list of address books is hidden and so passed over; "Abbestellen" is off with no
  // subscription.
  EXPECT_EQ(order,
            (std::vector<QString>{QStringLiteral("checkButton"), QStringLiteral("applyButton"),
                                  QStringLiteral("cancelButton"), QStringLiteral("addressEdit"),
                                  QStringLiteral("userEdit")}));
}

TEST_F(SubscriptionDialogTest, ShowsTheSubscriptionAsKontakteIniHasIt) {
  struct Case {
    const char* name;
    std::optional<ContactsSettings> settings;
    bool inMemoryOnly;
    bool waiting;
    QString lastCheck;
    QString lastError;
    std::vector<const char*> notes;  // the beginnings of the password note's lines
  };
  ContactsSettings checked = Subscription("https://cloud.example.org/dav/");
  // Any value but 0 will do here, as 0 stands for never checked and shows no line.
  checked.lastCheck = 1'798'000'000;
  ContactsSettings failed = checked;
  failed.lastError = "Der Server cloud.example.org wurde nicht gefunden.";
  ContactsSettings refused = checked;
  refused.passwordRejected = true;
  // The expected line is made without naming a zone, by the function under test in LastCheckText
  // below. So the cases hold in whatever time zone the tests run, and the format itself is checked
  // there.
  const QString lastCheck = LastCheckText(checked.lastCheck);
  const std::vector<Case> cases = {
      {"none", std::nullopt, false, false, {}, {}, {}},
      {"never checked", Subscription("/srv/vcards", ""), false, false, {}, {}, {}},
      {"checked", checked, false, false, lastCheck, {}, {}},
      {"failed since",
       failed,
       false,
       false,
       lastCheck,
       QStringLiteral("Letzter Fehler: Der Server cloud.example.org wurde nicht gefunden."),
       {}},
      {"refused", refused, false, false, lastCheck, {}, {"Das Passwort wurde abgelehnt"}},
      {"no Secret Service, none given yet",
       checked,
       true,
       true,
       lastCheck,
       {},
       {"Kein Schlüsselbund (Secret Service) gefunden: das Passwort gilt nur bis zum Beenden.",
        "Das Passwort fehlt"}},
      {"no Secret Service, given this run",
       checked,
       true,
       false,
       lastCheck,
       {},
       {"Kein Schlüsselbund (Secret Service) gefunden: das Passwort gilt nur bis zum Beenden."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.settings = c.settings;
    host.inMemoryOnly = c.inMemoryOnly;
    host.waiting = c.waiting;
    auto dialog = Open();
    EXPECT_EQ(Field(*dialog, "addressEdit")->text(),
              c.settings ? QString::fromStdString(c.settings->address) : QString());
    EXPECT_EQ(Field(*dialog, "userEdit")->text(),
              c.settings ? QString::fromStdString(c.settings->user) : QString());
    // The field stays empty even with a subscription in place: a password is only ever entered
    // here, not shown.
    EXPECT_TRUE(Field(*dialog, "passwordEdit")->text().isEmpty());
    EXPECT_EQ(Button(*dialog, "unsubscribeButton")->isEnabled(), c.settings.has_value());
    EXPECT_EQ(Shown(*dialog, "lastCheckText"), c.lastCheck);
    EXPECT_EQ(Shown(*dialog, "lastErrorText"), c.lastError);
    // Splitting an empty string gives one empty part. Skipping empty parts turns a hidden note
    // into no lines at all, which matches an empty notes list.
    const QStringList lines = Shown(*dialog, "passwordNote").split(u'\n', Qt::SkipEmptyParts);
    // ASSERT and not EXPECT, because the loop below indexes lines by the entries of notes and
    // would run past the end of a shorter list.
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(c.notes.size()))
        << lines.join(u'|').toStdString();
    for (std::size_t i = 0; i < c.notes.size(); ++i)
      EXPECT_TRUE(lines[static_cast<qsizetype>(i)].startsWith(QString::fromUtf8(c.notes[i])))
          << lines[static_cast<qsizetype>(i)].toStdString();
    EXPECT_FALSE(Child<QListWidget>(*dialog, "addressBookList")->isVisibleTo(dialog.get()));
  }
}

// The zones are fixed offsets passed in, so neither the machine's zone nor summer time can shift
// the result. A time of 0 gives an empty text instead of a date in 1970.
TEST(LastCheckText, IsTheGermanDateAndTimeInTheZoneGiven) {
  struct Case {
    std::int64_t seconds;
    // QTimeZone(3600) is an offset in seconds, one hour ahead of UTC: 17:40:59 UTC becomes 18:40.
    QTimeZone zone;
    const char* text;
  };
  const std::vector<Case> cases = {
      {0, QTimeZone::utc(), ""},
      // 30 December 2026, 17:40:59 UTC: the minute is cut, not rounded.
      {1'798'652'459, QTimeZone::utc(), "Letzter Abgleich: 30.12.2026, 17:40"},
      {1'798'652'459, QTimeZone(3600), "Letzter Abgleich: 30.12.2026, 18:40"},
      // Past midnight in the zone, the day before in UTC.
      {1'798'671'600, QTimeZone(3600), "Letzter Abgleich: 31.12.2026, 00:00"},
      {1'798'671'600, QTimeZone::utc(), "Letzter Abgleich: 30.12.2026, 23:00"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LastCheckText(c.seconds, c.zone), QString::fromUtf8(c.text)) << c.seconds;
}

// Nothing is sent where the password would cross the network in the clear; the reason stands in
// the dialog, and it stays open.
TEST_F(SubscriptionDialogTest, APlainHttpAddressToAnotherMachineIsRefusedBeforeAnythingIsSent) {
  struct Case {
    const char* address;
    bool refused;
  };
  // The refused ones are plain HTTP to another machine, also with the scheme in capitals. Plain
  // HTTP that stays on this machine, HTTPS and a folder go through.
  const std::vector<Case> cases = {
      {"http://cloud.example.org/remote.php/dav", true},
      {"HTTP://192.168.1.20:5232/", true},
      {"http://127.0.0.1:5232/anna/", false},
      {"http://localhost:5232/", false},
      {"https://cloud.example.org", false},
      {"/home/anna/kontakte", false},
  };
  for (const Case& c : cases) {
    for (const char* button : {"checkButton", "applyButton"}) {
      SCOPED_TRACE(std::string(c.address) + " " + button);
      host = RecordingHost();
      auto dialog = Open();
      Field(*dialog, "addressEdit")->setText(QString::fromUtf8(c.address));
      Field(*dialog, "userEdit")->setText(QStringLiteral("anna"));
      Field(*dialog, "passwordEdit")->setText(QStringLiteral("geheim"));
      Button(*dialog, button)->click();
      // "Prüfen" ends up in tries and "Übernehmen" in subscribes, so the sum is 1 for either
      // button where the address is let through and 0 where it is refused.
      const std::size_t calls = host.tries.size() + host.subscribes.size();
      EXPECT_EQ(calls, c.refused ? 0u : 1u);
      if (c.refused) {
        EXPECT_TRUE(dialog->isVisible());
        const QString why = Shown(*dialog, "statusText");
        EXPECT_FALSE(why.isEmpty());
        const QString named = QUrl(QString::fromUtf8(c.address)).host();
        EXPECT_TRUE(why.contains(named)) << why.toStdString();
      }
      EXPECT_TRUE(boxes.boxes.empty());
    }
  }
}

TEST_F(SubscriptionDialogTest, AnEmptyAddressIsAskedForAndNothingIsSent) {
  auto dialog = Open();
  // Both buttons are pressed on one dialog, so the first refusal must leave it open and usable for
  // the second. The checks after the loop cover both presses.
  for (const char* button : {"checkButton", "applyButton"}) {
    Button(*dialog, button)->click();
    EXPECT_FALSE(Shown(*dialog, "statusText").isEmpty()) << button;
  }
  EXPECT_TRUE(host.tries.empty());
  EXPECT_TRUE(host.subscribes.empty());
  EXPECT_TRUE(dialog->isVisible());
}

// The dialog goes on while the check runs: the button is off and a note says why, until the
// answer comes; then a box tells what came in or what failed, in Windows-1252.
TEST_F(SubscriptionDialogTest, CheckRunsWithoutWaitingAndEndsWithABox) {
  struct Case {
    const char* name;
    CheckOutcome outcome;
    // Held in UTF-8 and converted only at the comparison, as the dialog has to convert it for the
    // box.
    std::string box;
    // Whether the password note must say so as well. Only PasswordWrong does this; a certificate
    // failure says nothing about the password and must leave the note alone.
    bool refusedNote;
  };
  const std::vector<Case> cases = {
      {"cards came in", Outcome(), ContactsCountText(Outcome().count), false},
      {"certificate", Outcome(Failure(SyncFailureKind::Certificate)),
       SyncFailureText(Failure(SyncFailureKind::Certificate)), false},
      {"password refused", Outcome(Failure(SyncFailureKind::PasswordWrong)),
       SyncFailureText(Failure(SyncFailureKind::PasswordWrong)), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host = RecordingHost();
    // Reset along with the host, since each round expects exactly one box.
    boxes = ScriptedBoxes();
    auto dialog = Open();
    Field(*dialog, "addressEdit")->setText(QStringLiteral("https://cloud.example.org"));
    Field(*dialog, "userEdit")->setText(QStringLiteral("anna"));
    Field(*dialog, "passwordEdit")->setText(QStringLiteral("geheim"));
    QPushButton* check = Button(*dialog, "checkButton");
    check->click();

    ASSERT_EQ(host.tries.size(), 1u);
    EXPECT_EQ(host.tries[0].settings, Subscription("https://cloud.example.org"));
    EXPECT_EQ(host.tries[0].password, QStringLiteral("geheim"));
    EXPECT_FALSE(check->isEnabled());
    EXPECT_FALSE(Shown(*dialog, "statusText").isEmpty());
    // Lets queued events run before looking, so that no box here means none is due, not merely
    // that it has yet to be delivered.
    QApplication::processEvents();
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(dialog->isVisible());

    // The callback runs inside this call, so the button, the status line and the box are looked at
    // right after it, with no wait in between.
    host.Answer(c.outcome);
    EXPECT_TRUE(check->isEnabled());
    EXPECT_TRUE(Shown(*dialog, "statusText").isEmpty());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0], (ScriptedBoxes::Box{BoxOwner::Focus, Utf8ToCp1252(c.box),
                                                  kSubscriptionCaption, BoxButtons::Ok}));
    EXPECT_EQ(Shown(*dialog, "passwordNote").contains(QStringLiteral("abgelehnt")), c.refusedNote);
    EXPECT_TRUE(dialog->isVisible());
    // A check that went well only reports; it does not subscribe.
    EXPECT_TRUE(host.subscribes.empty());
  }
  // The texts reach the box in the program's character set, umlauts as single bytes.
  EXPECT_NE(Utf8ToCp1252(SyncFailureText(Failure(SyncFailureKind::Certificate))).find('\xFC'),
            std::string::npos);
}

TEST_F(SubscriptionDialogTest, SeveralAddressBooksAreListedAndTheOneChosenIsSubscribed) {
  const std::vector<AddressBookInfo> books = {
      {QUrl(QStringLiteral("https://cloud.example.org/dav/anna/arbeit/")),
       QStringLiteral("Arbeit")},
      {QUrl(QStringLiteral("https://cloud.example.org/dav/anna/familie/")),
       QStringLiteral("Familie")},
  };
  auto dialog = Open();
  Field(*dialog, "addressEdit")->setText(QStringLiteral("https://cloud.example.org"));
  Field(*dialog, "userEdit")->setText(QStringLiteral("anna"));
  auto* list = Child<QListWidget>(*dialog, "addressBookList");
  Button(*dialog, "checkButton")->click();
  host.Answer(Outcome(), books);
  ASSERT_TRUE(list->isVisibleTo(dialog.get()));
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("Arbeit"));
  EXPECT_EQ(list->item(1)->text(), QStringLiteral("Familie"));

  // Row 1 is "Familie". Choosing the second entry tells a real choice from a dialog that simply
  // takes the first book.
  list->setCurrentRow(1);
  Button(*dialog, "applyButton")->click();
  ASSERT_EQ(host.subscribes.size(), 1u);
  // The address stays the one typed. The book chosen goes into fields of its own, its URL as text
  // and its display name.
  ContactsSettings expected = Subscription("https://cloud.example.org");
  expected.addressBook = "https://cloud.example.org/dav/anna/familie/";
  expected.addressBookName = "Familie";
  EXPECT_EQ(host.subscribes[0].settings, expected);
}

// The list belongs to the address and the user it was found for.
TEST_F(SubscriptionDialogTest, AnotherAddressDropsTheAddressBooksFound) {
  auto dialog = Open();
  QLineEdit* address = Field(*dialog, "addressEdit");
  address->setText(QStringLiteral("https://cloud.example.org"));
  auto* list = Child<QListWidget>(*dialog, "addressBookList");
  Button(*dialog, "checkButton")->click();
  host.Answer(Outcome(), {{QUrl(QStringLiteral("https://cloud.example.org/a/")), "A"},
                          {QUrl(QStringLiteral("https://cloud.example.org/b/")), "B"}});
  // A row is chosen before the address changes, so the test also shows that the choice is dropped
  // and not just the list hidden.
  list->setCurrentRow(0);
  address->setFocus();
  QTest::keyClick(address, Qt::Key_End);
  TypeKeys(address, QStringLiteral("/dav"));
  EXPECT_FALSE(list->isVisibleTo(dialog.get()));
  Button(*dialog, "applyButton")->click();
  ASSERT_EQ(host.subscribes.size(), 1u);
  // No address book is expected, though "A" had been chosen. The user is empty because that field
  // was never filled in.
  EXPECT_EQ(host.subscribes[0].settings, Subscription("https://cloud.example.org/dav", ""));
}

TEST_F(SubscriptionDialogTest, TheAddressBookSoFarIsKeptWhileAddressAndUserStay) {
  ContactsSettings current = Subscription("https://cloud.example.org");
  current.addressBook = "https://cloud.example.org/dav/anna/familie/";
  current.addressBookName = "Familie";
  // Set so that the check for 0 further down means something: a dialog that passed on the whole
  // stored subscription would send this value.
  current.lastCheck = 1'798'000'000;
  for (const bool otherUser : {false, true}) {
    SCOPED_TRACE(otherUser);
    host = RecordingHost();
    host.settings = current;
    auto dialog = Open();
    if (otherUser)
      Field(*dialog, "userEdit")->setText(QStringLiteral("bernd"));
    // A new password alone is no reason to drop the book; only the round with another user loses
    // it.
    Field(*dialog, "passwordEdit")->setText(QStringLiteral("neu"));
    Button(*dialog, "applyButton")->click();
    ASSERT_EQ(host.subscribes.size(), 1u);
    const ContactsSettings& sent = host.subscribes[0].settings;
    EXPECT_EQ(sent.addressBook, otherUser ? "" : current.addressBook);
    EXPECT_EQ(sent.addressBookName, otherUser ? "" : current.addressBookName);
    // What a check leaves in KONTAKTE.INI is the host's to keep, not the dialog's to send.
    EXPECT_EQ(sent.lastCheck, 0);
  }
}

TEST_F(SubscriptionDialogTest, AnAnswerAfterTheDialogHasGoneIsDropped) {
  {
    // The inner block ends the dialog's life before the answer comes. Cancelling does not take the
    // check back: the host still holds its callback.
    auto dialog = Open();
    Field(*dialog, "addressEdit")->setText(QStringLiteral("https://cloud.example.org"));
    Button(*dialog, "checkButton")->click();
    Button(*dialog, "cancelButton")->click();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
  }
  // A timeout would open a box on a living dialog. Here the callback has to notice that the dialog
  // is gone and touch nothing of it.
  host.Answer(Outcome(Failure(SyncFailureKind::Timeout)));
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_TRUE(host.subscribes.empty());
}

TEST_F(SubscriptionDialogTest, KontakteIniThatCannotBeWrittenIsABoxAndTheDialogStays) {
  host.subscribeFailure = Failure(SyncFailureKind::LocalFiles, "/home/anna/jahresbote");
  host.subscribeFailure.detail = "Keine Berechtigung";
  auto dialog = Open();
  Field(*dialog, "addressEdit")->setText(QStringLiteral("/home/anna/kontakte"));
  Button(*dialog, "applyButton")->click();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, Utf8ToCp1252(SyncFailureText(host.subscribeFailure)));
  EXPECT_TRUE(dialog->isVisible());
  // What was typed is still there, so the user can press "Übernehmen" again once the files can be
  // written.
  EXPECT_EQ(Field(*dialog, "addressEdit")->text(), QStringLiteral("/home/anna/kontakte"));
}

TEST_F(SubscriptionDialogTest, AbbestellenEndsTheSubscriptionAndCloses) {
  for (const bool works : {true, false}) {
    SCOPED_TRACE(works);
    host = RecordingHost();
    host.settings = Subscription("/home/anna/kontakte", "");
    host.unsubscribeWorks = works;
    auto dialog = Open();
    // The button belongs to the dialog, which the unique_ptr keeps alive after it closes, so the
    // pointer may still be used after the click.
    QPushButton* unsubscribe = Button(*dialog, "unsubscribeButton");
    ASSERT_TRUE(unsubscribe->isEnabled());
    unsubscribe->click();
    EXPECT_EQ(host.unsubscribes, 1);
    // Where a file stayed, so does the dialog, with the subscription as it is left.
    EXPECT_EQ(dialog->isVisible(), !works);
    if (!works) {
      // The failed call left the host's settings in place, so there is still something to
      // unsubscribe and the button stays on for another try.
      EXPECT_TRUE(unsubscribe->isEnabled());
    }
    EXPECT_TRUE(host.subscribes.empty());
  }
}

TEST_F(SubscriptionDialogTest, ACheckInTheBackgroundEndingMeanwhileUpdatesTheNotes) {
  host.settings = Subscription("https://cloud.example.org");
  auto dialog = Open();
  EXPECT_TRUE(Shown(*dialog, "lastErrorText").isEmpty());
  // Changes the host behind the open dialog's back, as a check in the background would. The fake
  // sends no notice of it.
  host.settings->lastError = "Keine Antwort von cloud.example.org.";
  host.settings->passwordRejected = true;
  // The test gives the notice itself; on this call the dialog reads the host again and brings both
  // the error line and the password note up to date.
  dialog->SettingsChanged();
  EXPECT_EQ(Shown(*dialog, "lastErrorText"),
            QStringLiteral("Letzter Fehler: Keine Antwort von cloud.example.org."));
  EXPECT_TRUE(Shown(*dialog, "passwordNote").contains(QStringLiteral("abgelehnt")));
}

}  // namespace
}  // namespace jb
