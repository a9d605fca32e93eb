// The desktop notifications of the events of today: from the main window with a scripted notifier,
// and through a real session bus (a dbus-daemon of the test's own) to the tests' notification
// server, from the window and from tivola itself.

#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "desktop/qt/DBusNotifier.h"
#include "shell/AnnouncementView.h"
#include "shell/MenuCommands.h"
#include "shell/StartupProbes.h"
#include "tests/fakes/FixedDate.h"
#include "tests/fakes/ModalScript.h"
#include "tests/shell/NotificationBus.h"
#include "tests/shell/WindowTestSupport.h"

namespace jb::test {
namespace {

// Each notification's body in turn; Click plays the user's click on one of them.
class ScriptedNotifier : public Notifier {
 public:
  explicit ScriptedNotifier(std::vector<std::string>& shown) : shown_(shown) {}
  void Show(const std::string& body) override { shown_.push_back(body); }

 private:
  std::vector<std::string>& shown_;
};

// 15 May 2024 as WindowTest has it; the events of the day before, the day and the day after.
const std::string kEvents = EventLine(5, 15, "1970", "geburtstag", "J\xFCrgen") +
                            EventLine(5, 16, "1990", "Geburtstag", "Anna") +
                            EventLine(5, 14, "0000", "Fest", "Ben") +
                            EventLine(5, 15, "0000", "Jubil\xE4um", "Oma & Opa");
const std::string kJuergen = "J\xC3\xBCrgen hat heute 54sten Geburtstag.";
const std::string kOmaOpa = "Oma & Opa hat heute Jubil\xC3\xA4um.";
const std::string kAnna = "Anna hat heute 34sten Geburtstag.";

class NotifyingWindowTest : public WindowTest {
 protected:
  std::unique_ptr<TReminderWindow> MakeNotifying() {
    WindowServices services = Services();
    services.makeNotifier = [this](NotificationClicked clicked) -> std::unique_ptr<Notifier> {
      click = std::move(clicked);
      return std::make_unique<ScriptedNotifier>(shown);
    };
    return std::make_unique<TReminderWindow>(nullptr, QStringLiteral("Jahresbote 1.9"),
                                             std::move(services));
  }

  static void Repaint(TReminderWindow& window) { window.View()->viewport()->repaint(); }

  std::vector<std::string> shown;
  NotificationClicked click;
};

TEST_F(NotifyingWindowTest, TheStartRaisesTheEventsOfTodayOnceAndLaterPaintsKeepToThat) {
  WriteFile("EREIGNIS.DAT", kEvents);
  auto window = MakeNotifying();
  // Raised by the constructor's announcement, before the window shows.
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(shown, (std::vector<std::string>{kJuergen, kOmaOpa}));
  ShowAndWait(*window);
  Repaint(*window);
  Repaint(*window);
  EXPECT_GE(clock.reads, 4);  // every paint read the clock and announced again
  EXPECT_EQ(shown, (std::vector<std::string>{kJuergen, kOmaOpa}));
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(NotifyingWindowTest, TheFirstRefreshAfterMidnightRaisesTheEventsOfTheNewDay) {
  WriteFile("EREIGNIS.DAT", kEvents);
  clock.readings = {Stamp(2024, 5, 15, 23, 59, 3)};
  auto window = MakeNotifying();
  ShowAndWait(*window);
  EXPECT_EQ(shown, (std::vector<std::string>{kJuergen, kOmaOpa}));
  // A window left open: no timer, the next paint after midnight finds the new day.
  clock.readings = {Stamp(2024, 5, 16, 0, 1, 4)};
  Repaint(*window);
  Repaint(*window);
  EXPECT_EQ(shown, (std::vector<std::string>{kJuergen, kOmaOpa, kAnna}));
}

// Back from its icon as it was before: restored, or maximised.
TEST_F(NotifyingWindowTest, AClickOnANotificationBringsTheWindowBackAsItWas) {
  WriteFile("EREIGNIS.DAT", kEvents);
  for (const bool maximised : {false, true}) {
    SCOPED_TRACE(maximised ? "maximised" : "restored");
    click = nullptr;
    auto window = MakeNotifying();
    ShowAndWait(*window);
    if (maximised) {
      window->showMaximized();
      ASSERT_TRUE(QTest::qWaitFor([&] { return window->isMaximized(); }));
    }
    window->showMinimized();
    // The platform confirms the state in an event of its own, which would minimise the window
    // again if it came only after the click.
    QApplication::processEvents();
    ASSERT_TRUE(window->isMinimized());
    ASSERT_TRUE(click);
    click("");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isMinimized(); }));
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->isMaximized(), maximised);
  }
}

// Through a real bus. The window's notifier talks to the daemon of the test's own.
class BusNotificationTest : public NotifyingWindowTest {
 protected:
  std::unique_ptr<TReminderWindow> MakeOnBus() {
    WindowServices services = Services();
    services.makeNotifier = [this](NotificationClicked clicked) -> std::unique_ptr<Notifier> {
      auto made = std::make_unique<DBusNotifier>(bus.Address(), std::move(clicked));
      notifier = made.get();
      return made;
    };
    return std::make_unique<TReminderWindow>(nullptr, QStringLiteral("Jahresbote 1.9"),
                                             std::move(services));
  }

  static std::vector<std::string> Bodies(const std::vector<QJsonObject>& calls) {
    std::vector<std::string> bodies;
    for (const QJsonObject& call : calls)
      bodies.push_back(call.value(QLatin1String("body")).toString().toStdString());
    return bodies;
  }

  TempDir busDir;
  PrivateBus bus{busDir.Path()};
  DBusNotifier* notifier = nullptr;
};

TEST_F(BusNotificationTest, TheServerGetsOneNotificationPerEventOfTodayAndRun) {
  ASSERT_FALSE(bus.Address().empty());
  NotificationServer server(bus.Address());
  WriteFile("EREIGNIS.DAT", kEvents);
  clock.readings = {Stamp(2024, 5, 15, 23, 59, 3)};
  auto window = MakeOnBus();
  ShowAndWait(*window);
  Repaint(*window);
  ASSERT_TRUE(server.WaitFor("Notify", 2));
  Repaint(*window);
  // Midnight: the notifications of this run come in order, so any second one of the day before
  // would come before Anna's.
  clock.readings = {Stamp(2024, 5, 16, 0, 1, 4)};
  Repaint(*window);
  ASSERT_TRUE(server.WaitFor("Notify", 3));
  Repaint(*window);
  QApplication::processEvents();

  const std::vector<QJsonObject> notified = server.Calls("Notify");
  // The umlauts in UTF-8, the ampersand as it is: this server reads no markup.
  EXPECT_EQ(Bodies(notified), (std::vector<std::string>{kJuergen, kOmaOpa, kAnna}));
  for (const QJsonObject& call : notified) {
    EXPECT_EQ(call.value(QLatin1String("app_name")).toString(), QStringLiteral("Jahresbote"));
    EXPECT_EQ(call.value(QLatin1String("summary")).toString(), QStringLiteral("Jahresbote"));
    // The icon and the desktop entry as installed: jahresbote.png in hicolor, jahresbote.desktop.
    EXPECT_EQ(call.value(QLatin1String("app_icon")).toString(), QStringLiteral("jahresbote"));
    EXPECT_EQ(call.value(QLatin1String("hints")).toObject(),
              (QJsonObject{{"desktop-entry", "jahresbote"}}));
    const QJsonArray actions = call.value(QLatin1String("actions")).toArray();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0].toString(), QStringLiteral("default"));
    EXPECT_EQ(call.value(QLatin1String("replaces_id")).toInt(), 0);
    EXPECT_EQ(call.value(QLatin1String("expire_timeout")).toInt(), -1);
  }
  // The capabilities are asked for once.
  EXPECT_EQ(server.Calls("GetCapabilities").size(), 1u);
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(BusNotificationTest, TheBodyIsEscapedWhereTheServerReadsMarkup) {
  ASSERT_FALSE(bus.Address().empty());
  NotificationServer server(bus.Address(), {QStringLiteral("--markup")});
  WriteFile("EREIGNIS.DAT", EventLine(5, 15, "0000", "Jubil\xE4um", "Oma & Opa <M\xFCller>"));
  auto window = MakeOnBus();
  ShowAndWait(*window);
  ASSERT_TRUE(server.WaitFor("Notify", 1));
  EXPECT_EQ(
      Bodies(server.Calls("Notify")),
      (std::vector<std::string>{"Oma &amp; Opa &lt;M\xC3\xBCller&gt; hat heute Jubil\xC3\xA4um."}));
}

TEST_F(BusNotificationTest, AClickOnTheNotificationBringsTheWindowBack) {
  ASSERT_FALSE(bus.Address().empty());
  NotificationServer server(bus.Address());
  WriteFile("EREIGNIS.DAT", EventLine(5, 15, "1970", "Geburtstag", "Anna"));
  auto window = MakeOnBus();
  ShowAndWait(*window);
  ASSERT_TRUE(server.WaitFor("Notify", 1));
  window->showMinimized();
  // The platform confirms the state in an event of its own, which would minimise the window again
  // if it came only after the click.
  QApplication::processEvents();
  ASSERT_TRUE(window->isMinimized());
  const int id = server.Calls("Notify")[0].value(QLatin1String("id")).toInt();
  server.Command(QStringLiteral("invoke %1 default").arg(id));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isMinimized(); }));
  EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
}

TEST_F(BusNotificationTest, AClickWhileTheEditorIsOpenBringsTheEditorForward) {
  ASSERT_FALSE(bus.Address().empty());
  NotificationServer server(bus.Address());
  WriteFile("EREIGNIS.DAT", EventLine(5, 15, "1970", "Geburtstag", "Anna"));
  auto window = MakeOnBus();
  ShowAndWait(*window);
  ASSERT_TRUE(server.WaitFor("Notify", 1));
  const int id = server.Calls("Notify")[0].value(QLatin1String("id")).toInt();
  // Another program's window has the activation, as the window system would give it.
  QWidget other;
  // The dialog is gone once the command returns: what counts is noted while it is open.
  const auto name = [](QWidget* widget) {
    if (widget == nullptr)
      return std::string("nothing");
    return widget->objectName().isEmpty() ? std::string(widget->metaObject()->className())
                                          : widget->objectName().toStdString();
  };
  std::string opened;
  std::string activated;
  const ModalScript<QDialog> script({[&](QDialog* dialog) {
    opened = name(dialog);
    other.show();
    other.activateWindow();
    if (QTest::qWaitFor([&] { return QApplication::activeWindow() == &other; })) {
      server.Command(QStringLiteral("invoke %1 default").arg(id));
      // Ten seconds at most for the click to arrive and be answered.
      (void)QTest::qWaitFor([&] { return QApplication::activeWindow() == dialog; }, 10000);
      activated = name(QApplication::activeWindow());
    } else {
      ADD_FAILURE() << "the other window never got the activation";
    }
    dialog->reject();
  }});
  window->Command(cmd::kNew);
  EXPECT_EQ(opened, "EditorNewDialog");
  EXPECT_EQ(activated, opened);
}

// The notifier alone: which signals of the server count as a click on a notification of this run.
TEST_F(BusNotificationTest, OnlyTheDefaultActionOfThisRunsNotificationsIsAClick) {
  ASSERT_FALSE(bus.Address().empty());
  NotificationServer server(bus.Address());
  std::vector<std::string> clicks;
  DBusNotifier alone(bus.Address(), [&](const std::string& token) { clicks.push_back(token); });
  alone.Show("Anna hat heute Geburtstag.");
  alone.Show("Ben hat heute Geburtstag.");
  ASSERT_TRUE(server.WaitFor("Notify", 2));
  const int anna = server.Calls("Notify")[0].value(QLatin1String("id")).toInt();
  const int ben = server.Calls("Notify")[1].value(QLatin1String("id")).toInt();
  // Signals come in the order sent: each click counted shows what the signals before it did.
  server.Command(QStringLiteral("invoke %1 default").arg(anna + ben + 100));  // another program's
  server.Command(QStringLiteral("invoke %1 snooze").arg(anna));
  server.Command(QStringLiteral("token %1 wayland-token-1").arg(anna));
  server.Command(QStringLiteral("invoke %1 default").arg(anna));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !clicks.empty(); }));
  EXPECT_EQ(clicks, (std::vector<std::string>{"wayland-token-1"}));
  // A notification the server closed is no longer this run's.
  server.Command(QStringLiteral("closed %1 1").arg(ben));
  server.Command(QStringLiteral("invoke %1 default").arg(ben));
  server.Command(QStringLiteral("invoke %1 default").arg(anna));
  ASSERT_TRUE(QTest::qWaitFor([&] { return clicks.size() >= 2; }));
  EXPECT_EQ(clicks, (std::vector<std::string>{"wayland-token-1", ""}));
}

TEST_F(BusNotificationTest, WithoutAServerNothingIsShownAndALaterDayAsksAgain) {
  ASSERT_FALSE(bus.Address().empty());
  WriteFile("EREIGNIS.DAT", kEvents);
  clock.readings = {Stamp(2024, 5, 15, 23, 59, 3)};
  auto window = MakeOnBus();
  ShowAndWait(*window);
  ASSERT_NE(notifier, nullptr);
  // The bus answered that nobody owns the name: nothing waits any more, nothing failed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !notifier->Waiting(); }));
  Repaint(*window);
  EXPECT_EQ(window->ShownLineCount(), 11);
  EXPECT_TRUE(boxes.boxes.empty());

  // A server started since: the next day's event reaches it, the dropped ones do not come back.
  NotificationServer server(bus.Address());
  clock.readings = {Stamp(2024, 5, 16, 0, 1, 4)};
  Repaint(*window);
  ASSERT_TRUE(server.WaitFor("Notify", 1));
  // The notifier sends in order: once a later notification has come, whatever the repaint sent
  // has come before it.
  notifier->Show("Marke");
  ASSERT_TRUE(server.WaitFor("Notify", 2));
  EXPECT_EQ(Bodies(server.Calls("Notify")), (std::vector<std::string>{kAnna, "Marke"}));
}

// The window's thread beats all the time: the longest pause between two beats shows whether it
// ever waited for the bus, which gives up on an answer after 25 seconds.
class Heartbeat {
 public:
  Heartbeat() {
    last_ = std::chrono::steady_clock::now();
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const auto now = std::chrono::steady_clock::now();
      longest_ = std::max(longest_, now - last_);
      last_ = now;
    });
    timer_.start(10);
  }
  std::chrono::steady_clock::duration Longest() const { return longest_; }

 private:
  QTimer timer_;
  std::chrono::steady_clock::time_point last_;
  std::chrono::steady_clock::duration longest_{};
};

TEST_F(BusNotificationTest, AServerThatDoesNotAnswerHoldsUpNeitherTheStartNorThePaints) {
  ASSERT_FALSE(bus.Address().empty());
  NotificationServer server(bus.Address(), {QStringLiteral("--hold")});
  WriteFile("EREIGNIS.DAT", kEvents);
  Heartbeat heartbeat;
  auto window = MakeOnBus();
  ShowAndWait(*window);
  ASSERT_TRUE(server.WaitFor("GetCapabilities", 1));
  // The question is open, and the window has been painted and paints on.
  Repaint(*window);
  EXPECT_EQ(window->ShownLineCount(), 11);
  EXPECT_TRUE(notifier->Waiting());
  // The answer comes late: what waited goes out then, and nothing went out before it.
  server.Command(QStringLiteral("answer"));
  ASSERT_TRUE(server.WaitFor("Notify", 2));
  EXPECT_EQ(server.Order(),
            (std::vector<std::string>{"GetCapabilities", "answer", "Notify", "Notify"}));
  EXPECT_EQ(Bodies(server.Calls("Notify")), (std::vector<std::string>{kJuergen, kOmaOpa}));
  EXPECT_EQ(server.Calls("GetCapabilities").size(), 1u);
  // Far below the bus's 25 seconds, and far above any pause of a busy machine.
  EXPECT_LT(heartbeat.Longest(), std::chrono::seconds(5));
}

TEST_F(BusNotificationTest, TheWindowClosesWhileTheServerHoldsItsQuestion) {
  ASSERT_FALSE(bus.Address().empty());
  NotificationServer server(bus.Address(), {QStringLiteral("--hold")});
  WriteFile("EREIGNIS.DAT", kEvents);
  auto window = MakeOnBus();
  ShowAndWait(*window);
  ASSERT_TRUE(server.WaitFor("GetCapabilities", 1));
  const QString client =
      server.Calls("GetCapabilities")[0].value(QLatin1String("sender")).toString();
  const auto start = std::chrono::steady_clock::now();
  window->Done();
  window.reset();
  // Far below the bus's own 25 seconds for an answer: the end waited for none.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // Gone from the bus, the notifier has nothing more on its way to the server.
  ASSERT_TRUE(server.WaitForGone(client));
  EXPECT_TRUE(server.Calls("Notify").empty());
}

// Where no session bus is, no notifier is made: nothing connects, nothing waits, no box.
TEST_F(BusNotificationTest, ANotifierOnlyWhereASessionBusIsThere) {
  ASSERT_FALSE(bus.Address().empty());
  TempDir emptyRuntime;
  struct Case {
    const char* name;
    std::optional<std::string> address;
    std::string runtimeDir;
    bool made;
  };
  const std::vector<Case> cases = {
      {"no address, no bus in the runtime directory", std::nullopt, emptyRuntime.Path(), false},
      {"an address that would start a bus", "autolaunch:", busDir.Path(), false},
      {"an address where no bus listens", "unix:path=" + emptyRuntime.File("bus"), busDir.Path(),
       false},
      {"the bus of the runtime directory", std::nullopt, busDir.Path(), true},
      {"the address of a bus", bus.Address(), emptyRuntime.Path(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.address) {
      qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(*c.address));
    } else {
      qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(c.runtimeDir));
    EXPECT_EQ(MakeSessionNotifier({}) != nullptr, c.made);
  }

  // The window without a bus announces all the same.
  qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(emptyRuntime.Path()));
  WriteFile("EREIGNIS.DAT", kEvents);
  WindowServices services = Services();
  bool made = false;
  services.makeNotifier = [&](NotificationClicked clicked) {
    auto session = MakeSessionNotifier(std::move(clicked));
    made = session != nullptr;
    return session;
  };
  TReminderWindow window(nullptr, QStringLiteral("Jahresbote 1.9"), std::move(services));
  ShowAndWait(window);
  EXPECT_FALSE(made);
  EXPECT_EQ(window.ShownLineCount(), 11);
  EXPECT_TRUE(boxes.boxes.empty());
}

// tivola itself, from this build tree, on the test's bus.
struct TivolaCase {
  const char* name;
  bool byAddress;  // DBUS_SESSION_BUS_ADDRESS set; else only the runtime directory's bus
};
void PrintTo(const TivolaCase& c, std::ostream* out) {
  *out << c.name;
}

class TivolaNotificationTest : public ::testing::TestWithParam<TivolaCase> {
 protected:
  void SetUp() override {
    // An event of the day tivola's clock is fixed to.
    workDir.Write("EREIGNIS.DAT",
                  EventLine(kFixedChildMonth, kFixedChildDay, "0000", "Geburtstag", "Anna"));
  }

  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    env.insert(QLatin1String(kFailOnEarlyForkVariable), QStringLiteral("1"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(busDir.Path()));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    if (GetParam().byAddress)
      env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromStdString(bus.Address()));
    test::Environment fixedDate;
    FixTheDate(fixedDate);
    for (const auto& [name, value] : fixedDate)
      env.insert(QString::fromStdString(name), QString::fromStdString(value));
    return env;
  }

  void Start(QProcess& tivola, const QProcessEnvironment& env) const {
    tivola.setProcessEnvironment(env);
    tivola.setWorkingDirectory(QString::fromStdString(workDir.Path()));
    tivola.setProcessChannelMode(QProcess::ForwardedChannels);
    tivola.start(QStringLiteral(JB_TIVOLA), {});
    ASSERT_TRUE(tivola.waitForStarted(10000));
  }

  TempDir workDir;
  TempDir busDir;
  PrivateBus bus{busDir.Path()};
};

TEST_P(TivolaNotificationTest, TheEventOfTodayReachesTheDesktop) {
  ASSERT_FALSE(bus.Address().empty());
  NotificationServer server(bus.Address());
  QProcess tivola;
  Start(tivola, Environment());
  // Generous for the sanitizer build on a busy machine.
  ASSERT_TRUE(server.WaitFor("Notify", 1, 60000));
  EXPECT_EQ(server.Calls("Notify")[0].value(QLatin1String("body")).toString(),
            QStringLiteral("Anna hat heute Geburtstag."));
  // No fork before the first paint ended it: it still runs.
  EXPECT_EQ(tivola.state(), QProcess::Running);
  tivola.kill();
  tivola.waitForFinished(10000);
}

TEST_P(TivolaNotificationTest, TheStartDoesNotWaitForAServerThatDoesNotAnswer) {
  ASSERT_FALSE(bus.Address().empty());
  NotificationServer server(bus.Address(), {QStringLiteral("--hold")});
  QProcessEnvironment env = Environment();
  env.insert(QLatin1String(kExitAfterFirstPaintVariable), QStringLiteral("1"));
  QProcess tivola;
  Start(tivola, env);
  ASSERT_TRUE(QTest::qWaitFor([&] { return tivola.state() == QProcess::NotRunning; }, 60000));
  EXPECT_EQ(tivola.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(tivola.exitCode(), 0);
  EXPECT_TRUE(server.Calls("Notify").empty());
}

INSTANTIATE_TEST_SUITE_P(Buses, TivolaNotificationTest,
                         ::testing::Values(TivolaCase{"ByAddress", true},
                                           TivolaCase{"InTheRuntimeDirectory", false}),
                         [](const ::testing::TestParamInfo<TivolaCase>& param) {
                           return param.param.name;
                         });

}  // namespace
}  // namespace jb::test
