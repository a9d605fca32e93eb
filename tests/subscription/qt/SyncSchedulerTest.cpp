// When the checks of the subscription are due: a fake wall clock read on a short poll, the wake-up
// from logind on a system bus of the test's own, and the network's return.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QObject>
#include <QSignalSpy>
#include <QTest>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "subscription/qt/SyncScheduler.h"
#include "tests/fakes/TempDir.h"
#include "tests/subscription/qt/ScratchBus.h"

namespace jb {
namespace {

// The folder of the system bus socket main() names in DBUS_SYSTEM_BUS_ADDRESS.
std::string* systemBusDir = nullptr;
std::string SystemBusSocket() {
  return *systemBusDir + "/system_bus_socket";
}

constexpr std::int64_t kStart = 1'800'000'000;  // 2027-01-15
using Reach = QNetworkInformation::Reachability;

// Runs the event loop until spy has expected signals (a machine under load may be slow to poll),
// then on for many more polls, so that any further signal shows; the count then.
int Settle(QSignalSpy& spy, int expected) {
  (void)QTest::qWaitFor([&] { return spy.count() >= expected; }, 10000);
  QTest::qWait(60);
  return static_cast<int>(spy.count());
}

class Scheduler : public ::testing::Test {
 protected:
  SchedulerHooks Hooks() {
    SchedulerHooks hooks;
    hooks.wallClock = [this] { return now_; };
    hooks.poll = std::chrono::milliseconds(5);
    hooks.watchSleep = false;
    hooks.watchNetwork = false;
    return hooks;
  }

  // Started, its first check done at kStart: nothing due for six hours.
  void StartAndCheck() {
    scheduler_->Start();
    ASSERT_EQ(Settle(due_, 1), 1);
    scheduler_->Checked(now_);
    due_.clear();
  }

  std::int64_t now_ = kStart;
  std::unique_ptr<SyncScheduler> scheduler_ = std::make_unique<SyncScheduler>(Hooks());
  QSignalSpy due_{scheduler_.get(), &SyncScheduler::Due};
};

TEST_F(Scheduler, StartMakesTheFirstCheckDueOnceFromTheEventLoop) {
  EXPECT_EQ(Settle(due_, 0), 0) << "due before Start";
  scheduler_->Start();
  EXPECT_EQ(due_.count(), 0) << "due within Start";
  EXPECT_EQ(Settle(due_, 1), 1);
  // The check is in flight: neither the polls nor a second Start pile up another.
  scheduler_->Start();
  now_ += kCheckIntervalSeconds * 2;
  EXPECT_EQ(Settle(due_, 1), 1);
}

TEST_F(Scheduler, DueSixHoursOfTheWallClockAfterTheLastCheck) {
  StartAndCheck();
  // A check by hand later moves the next one on.
  now_ += 3600;
  scheduler_->Checked(now_);
  const std::int64_t checked = now_;
  now_ = checked + kCheckIntervalSeconds - 1;
  EXPECT_EQ(Settle(due_, 0), 0);
  now_ = checked + kCheckIntervalSeconds;
  EXPECT_EQ(Settle(due_, 1), 1);
  // Not again until this one has reported.
  now_ += kCheckIntervalSeconds;
  EXPECT_EQ(Settle(due_, 1), 1);
  scheduler_->Checked(now_);
  EXPECT_EQ(Settle(due_, 1), 1);
}

TEST_F(Scheduler, AClockThatJumpsPastTheDueTimeMakesItDueAtTheNextPoll) {
  StartAndCheck();
  // The machine slept for a day: the wall clock moved on while the timers stood still.
  now_ += 24 * 3600;
  EXPECT_EQ(Settle(due_, 1), 1);
}

TEST_F(Scheduler, AClockSetBackPutsTheNextCheckNoFurtherThanSixHoursOff) {
  StartAndCheck();
  now_ -= 365 * 24 * 3600;
  EXPECT_EQ(Settle(due_, 0), 0);
  now_ += kCheckIntervalSeconds;
  EXPECT_EQ(Settle(due_, 1), 1);
}

TEST_F(Scheduler, PauseHoldsTheSixHourCheckUntilResume) {
  StartAndCheck();
  scheduler_->Pause();
  EXPECT_TRUE(scheduler_->Paused());
  now_ += kCheckIntervalSeconds * 3;
  EXPECT_EQ(Settle(due_, 0), 0);
  scheduler_->Resume();
  EXPECT_FALSE(scheduler_->Paused());
  EXPECT_EQ(Settle(due_, 1), 1);
}

TEST_F(Scheduler, PausedAtStartTheFirstCheckWaitsForResume) {
  scheduler_->Pause();
  scheduler_->Start();
  EXPECT_EQ(Settle(due_, 0), 0);
  scheduler_->Resume();
  EXPECT_EQ(Settle(due_, 1), 1);
}

// A wake-up and the network's return: the same rules for both.
struct Cause {
  const char* name;
  std::function<void(SyncScheduler&)> happen;
};
const std::vector<Cause> kCauses = {
    {"machine woke", [](SyncScheduler& s) { s.MachineWoke(); }},
    {"network returned", [](SyncScheduler& s) { s.NetworkReturned(); }},
};

TEST_F(Scheduler, AWakeUpOrTheNetworksReturnMakesACheckDueAtOnce) {
  StartAndCheck();
  for (const Cause& cause : kCauses) {
    SCOPED_TRACE(cause.name);
    due_.clear();
    cause.happen(*scheduler_);
    EXPECT_EQ(due_.count(), 1);
    scheduler_->Checked(now_);
    EXPECT_EQ(Settle(due_, 1), 1);
  }
}

TEST_F(Scheduler, AWakeUpOrTheNetworksReturnBeforeStartOrWhilePausedMakesNone) {
  for (const Cause& cause : kCauses) {
    SCOPED_TRACE(cause.name);
    SyncScheduler scheduler(Hooks());
    QSignalSpy due(&scheduler, &SyncScheduler::Due);
    cause.happen(scheduler);
    EXPECT_EQ(Settle(due, 0), 0) << "before Start";

    scheduler.Start();
    ASSERT_EQ(Settle(due, 1), 1);
    scheduler.Checked(now_);
    scheduler.Pause();
    cause.happen(scheduler);
    EXPECT_EQ(Settle(due, 1), 1) << "while paused";
    // Nor is it remembered for the Resume.
    scheduler.Resume();
    EXPECT_EQ(Settle(due, 1), 1) << "after Resume";
  }
}

TEST_F(Scheduler, CausesWhileACheckIsInFlightMakeOneCheckAfterIt) {
  for (const Cause& cause : kCauses) {
    SCOPED_TRACE(cause.name);
    SyncScheduler scheduler(Hooks());
    QSignalSpy due(&scheduler, &SyncScheduler::Due);
    scheduler.Start();
    ASSERT_EQ(Settle(due, 1), 1);
    cause.happen(scheduler);
    cause.happen(scheduler);
    scheduler.MachineWoke();
    EXPECT_EQ(Settle(due, 1), 1) << "while in flight";
    scheduler.Checked(now_);
    EXPECT_EQ(due.count(), 1) << "from within Checked";
    EXPECT_EQ(Settle(due, 2), 2);
    scheduler.Checked(now_);
    EXPECT_EQ(Settle(due, 2), 2);
  }
}

TEST_F(Scheduler, APauseDropsTheCheckOwedToACauseInFlight) {
  scheduler_->Start();
  ASSERT_EQ(Settle(due_, 1), 1);
  scheduler_->MachineWoke();
  scheduler_->Pause();
  scheduler_->Checked(now_);
  EXPECT_EQ(Settle(due_, 1), 1);
}

TEST_F(Scheduler, OnlineAfterAKnownAbsenceIsTheNetworksReturn) {
  struct Case {
    const char* name;
    std::vector<Reach> states;
    int checks;
  };
  const std::vector<Case> cases = {
      {"disconnected, then online", {Reach::Disconnected, Reach::Online}, 1},
      {"only the local network, then online", {Reach::Local, Reach::Online}, 1},
      {"only the site, then online", {Reach::Site, Reach::Online}, 1},
      {"unknown, then online: the backend learning the state", {Reach::Unknown, Reach::Online}, 0},
      {"online twice", {Reach::Online, Reach::Online}, 0},
      {"an absence through unknown", {Reach::Disconnected, Reach::Unknown, Reach::Online}, 1},
      {"two absences", {Reach::Disconnected, Reach::Online, Reach::Local, Reach::Online}, 2},
      {"gone and not back", {Reach::Online, Reach::Disconnected}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyncScheduler scheduler(Hooks());
    QSignalSpy due(&scheduler, &SyncScheduler::Due);
    scheduler.Start();
    ASSERT_EQ(Settle(due, 1), 1);
    scheduler.Checked(now_);
    due.clear();
    for (const Reach state : c.states) {
      scheduler.ReachabilityChanged(state);
      // Each check reports before the network changes again.
      if (due.count() != 0)
        scheduler.Checked(now_);
    }
    EXPECT_EQ(Settle(due, c.checks), c.checks);
  }
}

// Hears PrepareForSleep on the system bus beside the scheduler, so that the test knows when the
// signals it sent have come.
class SleepListener : public QObject {
  Q_OBJECT

 public:
  std::vector<bool> heard;

 public slots:
  void PrepareForSleep(bool sleeping) { heard.push_back(sleeping); }
};

TEST(SchedulerWatches, LogindsPrepareForSleepFalseIsAWakeUp) {
  test::ScratchBus bus(*systemBusDir, SystemBusSocket());
  ASSERT_TRUE(bus.Running());
  SchedulerHooks hooks;
  hooks.poll = std::chrono::hours(1);
  hooks.watchNetwork = false;
  SyncScheduler scheduler(hooks);
  QSignalSpy due(&scheduler, &SyncScheduler::Due);
  scheduler.Start();
  ASSERT_EQ(Settle(due, 1), 1);
  scheduler.Checked(static_cast<std::int64_t>(std::time(nullptr)));

  // The program's own connection to the system bus: a call answered on it means that the bus has
  // taken the match rules the scheduler and the listener sent before it.
  QDBusConnection system = QDBusConnection::systemBus();
  ASSERT_TRUE(system.isConnected());
  SleepListener listener;
  ASSERT_TRUE(system.connect(QString(), QStringLiteral("/org/freedesktop/login1"),
                             QStringLiteral("org.freedesktop.login1.Manager"),
                             QStringLiteral("PrepareForSleep"), &listener,
                             SLOT(PrepareForSleep(bool))));
  ASSERT_TRUE(system.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus")));

  // logind, on a connection of its own.
  const QString name = QStringLiteral("logind");
  {
    QDBusConnection logind = QDBusConnection::connectToBus(bus.Address(), name);
    ASSERT_TRUE(logind.isConnected());
    ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));
    // The listener's call of each signal comes after the scheduler's, which connected first.
    for (const bool sleeping : {true, false}) {
      SCOPED_TRACE(sleeping ? "going to sleep" : "woken");
      QDBusMessage signal = QDBusMessage::createSignal(
          QStringLiteral("/org/freedesktop/login1"),
          QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"));
      signal << sleeping;
      const std::size_t heard = listener.heard.size();
      ASSERT_TRUE(logind.send(signal));
      ASSERT_TRUE(QTest::qWaitFor([&] { return listener.heard.size() > heard; }, 10000));
      EXPECT_EQ(listener.heard.back(), sleeping);
      EXPECT_EQ(due.count(), sleeping ? 1 : 2);
    }
  }
  QDBusConnection::disconnectFromBus(name);
}

TEST(SchedulerWatches, NoSystemBusIsNoErrorAndTheChecksGoOn) {
  SchedulerHooks hooks;
  std::int64_t now = kStart;
  hooks.wallClock = [&] { return now; };
  hooks.poll = std::chrono::milliseconds(5);
  hooks.watchNetwork = false;
  ::testing::internal::CaptureStderr();
  SyncScheduler scheduler(hooks);
  QSignalSpy due(&scheduler, &SyncScheduler::Due);
  scheduler.Start();
  ASSERT_EQ(Settle(due, 1), 1);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "");
  EXPECT_FALSE(QDBusConnection::systemBus().isConnected());
  scheduler.Checked(now);
  now += kCheckIntervalSeconds;
  EXPECT_EQ(Settle(due, 2), 2);
}

}  // namespace
}  // namespace jb

// The system bus's address names a socket in a scratch folder before Qt first looks for it; a test
// that wants a system bus starts a dbus-daemon there, and every other test has none.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const jb::test::TempDir root;
  std::string dir = root.Path();
  jb::systemBusDir = &dir;
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + jb::SystemBusSocket()).c_str(), 1);
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}

#include "SyncSchedulerTest.moc"
