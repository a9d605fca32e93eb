// The window and the address book it follows: the checks begin only after the first paint, run in
// the background without a box, end with one when started by hand, wait after a refused password,
// and end as the window closes, leaving the files as the last finished check left them. The
// servers are the HTTP layer's scripted one on loopback, the address books a folder of vCards.

#include <QMenu>
#include <QPushButton>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Transliterate.h"
#include "shell/AnnouncementView.h"
#include "shell/MenuCommands.h"
#include "shell/SubscriptionCommands.h"
#include "shell/SubscriptionDialog.h"
#include "subscription/ContactsSettings.h"
#include "subscription/ContactsStore.h"
#include "tests/fakes/TypeKeys.h"
#include "tests/shell/WindowTestSupport.h"
#include "tests/subscription/qt/LoopbackServer.h"

namespace jb::test {
namespace {

namespace fs = std::filesystem;

constexpr char kCard[] =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:anna-1\r\nFN:Anna Muster\r\nN:Muster;Anna;;;\r\n"
    "BDAY:1980-05-17\r\nEND:VCARD\r\n";

class SubscriptionWindowTest : public WindowTest {
 protected:
  void StartServer() {
    server = std::make_unique<LoopbackServer>(
        SystemPython3(),
        std::vector<std::string>{JB_DAV_TEST_SERVER, "--port", "{port}", "--log",
                                 serverDir.File("requests.log")},
        serverDir.Path());
    ASSERT_TRUE(server->Started()) << server->ErrorLog();
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server->Port()) + path;
  }
  // The requests that reached the server so far.
  std::size_t Requests() const {
    if (!fs::exists(serverDir.File("requests.log")))
      return 0;
    const std::string log = TempDir::ReadFile(serverDir.File("requests.log"));
    return static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n'));
  }

  // KONTAKTE.INI of an address book on the server at path, whose password the store holds.
  void SubscribeTo(const std::string& path, const QString& password) {
    ContactsSettings settings;
    settings.address = Url(path);
    settings.user = "anna";
    settings.addressBook = Url(path);
    WriteContactsSettings(Dir(), settings);
    passwords->passwords[PasswordKey(Dir(), settings.address, settings.user)] = password;
  }

  static const std::optional<ContactsSettings>& Settings(TReminderWindow& window) {
    return window.Subscription().Settings();
  }
  static bool Failed(TReminderWindow& window) {
    return Settings(window) && !Settings(window)->lastError.empty();
  }

  // The boxes of the checks so far.
  std::vector<ScriptedBoxes::Box> SyncBoxes() const {
    std::vector<ScriptedBoxes::Box> found;
    for (const ScriptedBoxes::Box& box : boxes.boxes) {
      if (box.caption == kSyncCaption)
        found.push_back(box);
    }
    return found;
  }

  // The names in the data directory: no scratch file of a write cut short may stay.
  std::vector<std::string> DataFiles() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(Dir()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir serverDir;
  std::unique_ptr<LoopbackServer> server;
};

// The lines of the standard error that tell the failure why: "tivola: Kontakte: why".
int FailureLines(const std::string& errors, const std::string& why) {
  int lines = 0;
  std::size_t begin = 0;
  while (begin < errors.size()) {
    std::size_t end = errors.find('\n', begin);
    if (end == std::string::npos)
      end = errors.size();
    const std::string_view line(errors.data() + begin, end - begin);
    if (line == "tivola: Kontakte: " + why)
      ++lines;
    begin = end + 1;
  }
  return lines;
}

// Counts the paints of the window's view, and how many requests had reached the server at the
// first of them.
class PaintWatch : public QObject {
 public:
  PaintWatch(QWidget& viewport, std::function<std::size_t()> requests)
      : requests_(std::move(requests)) {
    viewport.installEventFilter(this);
  }
  std::optional<std::size_t> requestsAtFirstPaint;
  int paints = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++paints;
      if (!requestsAtFirstPaint)
        requestsAtFirstPaint = requests_();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<std::size_t()> requests_;
};

TEST_F(SubscriptionWindowTest, TheFirstRequestGoesOutOnlyAfterTheFirstPaint) {
  StartServer();
  SubscribeTo("/status/503", QStringLiteral("geheim"));
  auto window = Make();
  PaintWatch watch(*window->View()->viewport(), [this] { return Requests(); });
  // Not shown, the window is not painted: however long the event loop runs, nothing goes out.
  QTest::qWait(300);
  EXPECT_EQ(Requests(), 0u);
  EXPECT_FALSE(window->Subscription().Sync().Busy());

  testing::internal::CaptureStderr();
  ShowAndWait(*window);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Failed(*window); }, 10000));
  const std::string errors = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(watch.requestsAtFirstPaint.has_value());
  EXPECT_EQ(*watch.requestsAtFirstPaint, 0u);
  EXPECT_GE(Requests(), 1u);

  // A check in the background that fails says so in one line, and nothing else: no box.
  ASSERT_TRUE(Failed(*window));
  const std::string& why = Settings(*window)->lastError;
  EXPECT_NE(why.find("503"), std::string::npos) << why;
  EXPECT_EQ(FailureLines(errors, why), 1) << errors;
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(Exists("KONTAKTE.DAT"));
}

// What the checks need (the system's certificates among it) is not set up before the first paint,
// and not at all while nothing is followed.
TEST_F(SubscriptionWindowTest, TheChecksAreSetUpAfterTheFirstPaintOnlyWhereSomethingIsFollowed) {
  TempDir cards;
  cards.Write("anna.vcf", kCard);
  for (const bool subscribed : {false, true}) {
    SCOPED_TRACE(subscribed);
    syncEnvironments = 0;
    if (subscribed) {
      ContactsSettings settings;
      settings.address = cards.Path();
      WriteContactsSettings(Dir(), settings);
    }
    auto window = Make();
    QTest::qWait(100);
    EXPECT_EQ(syncEnvironments, 0);
    EXPECT_EQ(window->Action(cmd::kSyncNow)->isEnabled(), subscribed);
    ShowAndWait(*window);
    if (subscribed) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return Exists("KONTAKTE.DAT"); }, 10000));
    } else {
      QTest::qWait(100);
    }
    EXPECT_EQ(syncEnvironments, subscribed ? 1 : 0);
  }
}

TEST_F(SubscriptionWindowTest, WithoutASubscriptionNoCheckRunsAndNoFileIsWritten) {
  auto window = Make();
  ShowAndWait(*window);
  QTest::qWait(200);
  EXPECT_FALSE(window->Subscription().Sync().Busy());
  EXPECT_FALSE(window->Action(cmd::kSyncNow)->isEnabled());
  // 404 is off: the command does nothing.
  window->Command(cmd::kSyncNow);
  QTest::qWait(100);
  EXPECT_TRUE(boxes.boxes.empty());
  window->close();
  EXPECT_EQ(DataFiles(), (std::vector<std::string>{"ANSAGE.TXT", "OPTIONS.DAT"}));
}

TEST_F(SubscriptionWindowTest, ClosingDuringACheckEndsItAndLeavesTheFilesAsTheyWere) {
  StartServer();
  SubscribeTo("/hang", QStringLiteral("geheim"));
  const std::string settingsBefore = ReadFile("KONTAKTE.INI");
  auto window = Make();
  ShowAndWait(*window);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Requests() >= 1; }, 10000));
  ASSERT_TRUE(window->Subscription().Sync().Busy());

  window->close();
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(window->Subscription().Sync().Busy());
  // Past the time limit, so that an answer or a give-up of the check would have come by now.
  QTest::qWait(1500);
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(ReadFile("KONTAKTE.INI"), settingsBefore);
  EXPECT_EQ(DataFiles(), (std::vector<std::string>{"ANSAGE.TXT", "KONTAKTE.INI", "OPTIONS.DAT"}));
}

TEST_F(SubscriptionWindowTest, ARefusedPasswordHoldsTheScheduleUntilTheUserSubscribesAgain) {
  StartServer();
  SubscribeTo("/auth/kontakte/", QStringLiteral("falsch"));
  auto window = Make();
  testing::internal::CaptureStderr();
  ShowAndWait(*window);
  const bool paused =
      QTest::qWaitFor([&] { return window->Subscription().Sync().SchedulePaused(); }, 10000);
  const std::string errors = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(paused);
  EXPECT_EQ(FailureLines(errors, Settings(*window)->lastError), 1) << errors;
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_TRUE(Settings(*window)->passwordRejected);

  // By hand, the same password is refused again, and now a box says so.
  window->Command(cmd::kSyncNow);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !SyncBoxes().empty(); }, 10000));
  SyncFailure refused;
  refused.kind = SyncFailureKind::PasswordWrong;
  refused.host = "127.0.0.1";
  EXPECT_EQ(SyncBoxes()[0].text, Utf8ToCp1252(SyncFailureText(refused)));
  EXPECT_EQ(SyncBoxes()[0].owner, BoxOwner::MainWindow);

  // "Übernehmen" with the right one: the schedule goes on.
  ContactsSettings settings = *Settings(*window);
  ASSERT_TRUE(window->Subscription().Subscribe(settings, QStringLiteral("geheim"), nullptr));
  EXPECT_FALSE(window->Subscription().Sync().SchedulePaused());
  ASSERT_TRUE(QTest::qWaitFor([&] { return SyncBoxes().size() == 2; }, 10000));
  EXPECT_FALSE(Settings(*window)->passwordRejected);
}

// The dialog never shows the password kept; Return as it opens checks again and keeps it, and a
// new password typed replaces it.
TEST_F(SubscriptionWindowTest, ReturnInTheDialogAsItOpensKeepsThePasswordKept) {
  StartServer();
  SubscribeTo("/auth/kontakte/", QStringLiteral("geheim"));
  const QString key = PasswordKey(Dir(), Url("/auth/kontakte/"), "anna");
  auto window = Make();
  ShowAndWait(*window);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Requests() >= 1; }, 10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->Subscription().Sync().Busy(); }, 10000));
  const std::size_t before = Requests();

  for (const QString& typed : {QString(), QStringLiteral("neu")}) {
    SCOPED_TRACE(typed.toStdString());
    boxes.boxes.clear();
    {
      ModalScript<QDialog> script({[&](QDialog* dialog) {
        auto* password = dialog->findChild<QLineEdit*>(QStringLiteral("passwordEdit"));
        if (password == nullptr) {
          ADD_FAILURE() << "no password field";
          dialog->reject();
          return;
        }
        EXPECT_TRUE(password->text().isEmpty());
        TypeKeys(password, typed);
        QTest::keyClick(password, Qt::Key_Return);
      }});
      window->Command(cmd::kSubscribe);
      EXPECT_EQ(script.unscripted, 0);
    }
    // A check by hand each time, with its box.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !SyncBoxes().empty(); }, 10000));
    EXPECT_EQ(passwords->passwords[key], typed.isEmpty() ? QStringLiteral("geheim") : typed);
  }
  EXPECT_GE(Requests(), before + 2);
}

// Where no Secret Service keeps the password, the box of the first check says it holds for this
// run.
TEST_F(SubscriptionWindowTest,
       WithoutASecretServiceTheBoxOfACheckByHandSaysThePasswordIsKeptForThisRun) {
  StartServer();
  for (const bool service : {true, false}) {
    SCOPED_TRACE(service);
    passwords->noService = !service;
    boxes.boxes.clear();
    auto window = Make();
    ShowAndWait(*window);
    ContactsSettings settings;
    settings.address = Url("/auth/kontakte/");
    settings.user = "anna";
    settings.addressBook = settings.address;
    ASSERT_TRUE(window->Subscription().Subscribe(settings, QStringLiteral("geheim"), nullptr));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !SyncBoxes().empty(); }, 10000));
    const std::string note = Utf8ToCp1252(kPasswordInMemoryNote);
    EXPECT_EQ(SyncBoxes()[0].text.find(note) != std::string::npos, !service) << SyncBoxes()[0].text;
    EXPECT_EQ(window->Subscription().PasswordInMemoryOnly(), !service);
    window->close();
  }
}

// Address, Return: the dialog closes, the first check runs by hand and ends with its box, and
// KONTAKTE.DAT holds the card's birthday; "Abbestellen" takes both files away again.
TEST_F(SubscriptionWindowTest, AFolderIsSubscribedThroughTheDialogAndUnsubscribedAgain) {
  TempDir cards;
  cards.Write("anna.vcf", kCard);
  auto window = Make();
  ShowAndWait(*window);
  QAction* syncNow = window->Action(cmd::kSyncNow);
  ASSERT_FALSE(syncNow->isEnabled());

  {
    ModalScript<QDialog> script({[&](QDialog* dialog) {
      auto* address = dialog->findChild<QLineEdit*>(QStringLiteral("addressEdit"));
      if (address == nullptr) {
        ADD_FAILURE() << "no address field";
        dialog->reject();
        return;
      }
      // The dialog's own focus, once the window system has made it the active window.
      EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == address; }));
      TypeKeys(address, QString::fromStdString(cards.Path()));
      QTest::keyClick(address, Qt::Key_Return);
    }});
    window->Command(cmd::kSubscribe);
    EXPECT_EQ(script.unscripted, 0);
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return !SyncBoxes().empty(); }, 10000));
  EXPECT_EQ(SyncBoxes()[0].text,
            Utf8ToCp1252(ContactsCountText({.contacts = 1, .birthdays = 1, .events = 1})));
  ASSERT_TRUE(Exists("KONTAKTE.DAT"));
  EXPECT_EQ(ReadFile("KONTAKTE.DAT").size(), 82u);
  ASSERT_TRUE(Settings(*window).has_value());
  EXPECT_EQ(Settings(*window)->address, cards.Path());
  EXPECT_TRUE(window->Subscription().Sync().Settings()->lastError.empty());

  // The menu reads the subscription as it opens.
  auto* options = window->findChild<QMenu*>(QStringLiteral("menuOptions"));
  options->popup(window->mapToGlobal(QPoint(0, 0)));
  EXPECT_TRUE(syncNow->isEnabled());
  options->close();

  {
    ModalScript<QDialog> script({[](QDialog* dialog) {
      auto* unsubscribe = dialog->findChild<QPushButton*>(QStringLiteral("unsubscribeButton"));
      if (unsubscribe == nullptr || !unsubscribe->isEnabled()) {
        ADD_FAILURE() << "no \"Abbestellen\" to press";
        dialog->reject();
        return;
      }
      unsubscribe->click();
    }});
    window->Command(cmd::kSubscribe);
  }
  EXPECT_FALSE(Exists("KONTAKTE.DAT"));
  EXPECT_FALSE(Exists("KONTAKTE.INI"));
  options->popup(window->mapToGlobal(QPoint(0, 0)));
  EXPECT_FALSE(syncNow->isEnabled());
  options->close();
  EXPECT_EQ(SyncBoxes().size(), 1u);
}

// A change on the server (here: a card added to the folder) is seen by the check by hand, which
// rewrites KONTAKTE.DAT, and the window draws anew.
TEST_F(SubscriptionWindowTest, ACheckByHandTellsWhatCameInAndRedrawsWhereSomethingChanged) {
  TempDir cards;
  cards.Write("anna.vcf", kCard);
  ContactsSettings settings;
  settings.address = cards.Path();
  WriteContactsSettings(Dir(), settings);
  auto window = Make();
  PaintWatch watch(*window->View()->viewport(), [] { return std::size_t{0}; });
  ShowAndWait(*window);
  // The check after the first paint, in the background: no box.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Exists("KONTAKTE.DAT"); }, 10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->Subscription().Sync().Busy(); }, 10000));
  EXPECT_TRUE(boxes.boxes.empty());
  QApplication::processEvents();

  // Nothing changed: nothing to draw anew.
  const int paintsBefore = watch.paints;
  window->Command(cmd::kSyncNow);
  ASSERT_TRUE(QTest::qWaitFor([&] { return SyncBoxes().size() == 1; }, 10000));
  QApplication::processEvents();
  EXPECT_EQ(watch.paints, paintsBefore);
  boxes.boxes.clear();

  std::string second = kCard;
  second.replace(second.find("anna-1"), 6, "bernd-2");
  second.replace(second.find("1980-05-17"), 10, "1975-05-16");
  second.replace(second.find("FN:Anna Muster"), 14, "FN:Bernd Muster");
  second.replace(second.find("N:Muster;Anna"), 13, "N:Muster;Bernd");
  cards.Write("bernd.vcf", second);
  EXPECT_NE(ReadFile("ANSAGE.TXT").find("Anna"), std::string::npos);
  EXPECT_EQ(ReadFile("ANSAGE.TXT").find("Bernd"), std::string::npos);
  window->Command(cmd::kSyncNow);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !SyncBoxes().empty(); }, 10000));
  EXPECT_EQ(SyncBoxes()[0],
            (ScriptedBoxes::Box{
                BoxOwner::MainWindow,
                Utf8ToCp1252(ContactsCountText({.contacts = 2, .birthdays = 2, .events = 2})),
                kSyncCaption, BoxButtons::Ok}));
  EXPECT_EQ(ReadFile("KONTAKTE.DAT").size(), 2 * 82u);
  // The repaint writes the announcement anew, the new card's birthday with it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return watch.paints > paintsBefore; }, 2000));
  EXPECT_NE(ReadFile("ANSAGE.TXT").find("Bernd"), std::string::npos);
}

// Where the checks cannot be made (their module is missing), 403 and 404 are off and say why in
// their status tip, one line on the standard error says it once, and KONTAKTE.DAT from an earlier
// check is still announced: the scan reads it without them. Nothing of the subscription changes.
TEST_F(SubscriptionWindowTest, WithoutTheChecksTheirItemsAreOffAndKontakteDatIsStillAnnounced) {
  const std::string why = "Das Modul für Adressbücher (libjahresbote-kontakte.so) fehlt: hier";
  for (const bool subscribed : {true, false}) {
    SCOPED_TRACE(subscribed);
    TempDir data;
    boxes.boxes.clear();
    int made = 0;
    WindowServices services = Services();
    services.currentDirectory = [&data] { return data.Path(); };
    services.makeContactsService = [&](const std::string&,
                                       std::string& error) -> std::unique_ptr<ContactsService> {
      ++made;
      error = why;
      return nullptr;
    };
    std::string settingsBefore;
    if (subscribed) {
      ContactsSettings settings;
      settings.address = data.File("cards");
      WriteContactsSettings(data.Path(), settings);
      settingsBefore = data.Read("KONTAKTE.INI");
      data.Write("KONTAKTE.DAT", EventLine(5, 15, "1970", "Geburtstag", "Carla"));
    }
    auto window = std::make_unique<TReminderWindow>(nullptr, QStringLiteral("Jahresbote 1.9"),
                                                    std::move(services));
    testing::internal::CaptureStderr();
    ShowAndWait(*window);
    QTest::qWait(100);
    if (!subscribed) {
      // Nothing asked for the checks yet; 403 by hand does, and a box says why nothing opens.
      EXPECT_EQ(made, 0);
      EXPECT_TRUE(window->Action(cmd::kSubscribe)->isEnabled());
      window->Command(cmd::kSubscribe);
      ASSERT_EQ(boxes.boxes.size(), 1u);
      EXPECT_EQ(boxes.boxes[0], (ScriptedBoxes::Box{BoxOwner::MainWindow, Utf8ToCp1252(why),
                                                    kSubscriptionCaption, BoxButtons::Ok}));
    }
    // Asked once, however often the items are tried.
    window->Command(cmd::kSubscribe);
    window->Command(cmd::kSyncNow);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(made, 1);
    EXPECT_EQ(boxes.boxes.size(), subscribed ? 0u : 1u);
    // One line of ours (Qt's offscreen platform may add lines of its own).
    EXPECT_EQ(errors.find("tivola: " + why + "\n"), errors.find("tivola: ")) << errors;
    EXPECT_EQ(errors.find("tivola: ", errors.find("tivola: ") + 1), std::string::npos) << errors;
    for (const int id : {cmd::kSubscribe, cmd::kSyncNow}) {
      SCOPED_TRACE(id);
      EXPECT_FALSE(window->Action(id)->isEnabled());
      EXPECT_EQ(window->Action(id)->statusTip(), QString::fromStdString(why));
    }
    EXPECT_EQ(data.Read("ANSAGE.TXT").find("Carla") != std::string::npos, subscribed);
    if (subscribed) {
      EXPECT_EQ(data.Read("KONTAKTE.INI"), settingsBefore);
      EXPECT_EQ(data.Read("KONTAKTE.DAT"), EventLine(5, 15, "1970", "Geburtstag", "Carla"));
    }
    window->close();
  }
}

}  // namespace
}  // namespace jb::test
