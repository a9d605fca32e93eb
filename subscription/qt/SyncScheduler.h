#pragma once
// When the subscribed address book is checked while the program runs: once after the first paint,
// then every 6 hours of wall-clock time, and after the machine wakes or the network returns. A
// QTimer stands still while the machine sleeps, so the wall clock is read on a short timer, and
// logind's PrepareForSleep(false) on the system bus and QNetworkInformation say the rest.

#include <QNetworkInformation>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>

namespace jb {

inline constexpr std::int64_t kCheckIntervalSeconds = 6 * 60 * 60;

struct SchedulerHooks {
  // Seconds since 1970; empty: the system clock.
  std::function<std::int64_t()> wallClock = {};
  // How often the wall clock is read.
  std::chrono::milliseconds poll{std::chrono::minutes(1)};
  bool watchSleep = true;    // logind on the system bus, where there is one
  bool watchNetwork = true;  // QNetworkInformation, where a backend loads
};

class SyncScheduler : public QObject {
  Q_OBJECT

 public:
  explicit SyncScheduler(SchedulerHooks hooks = {}, QObject* parent = nullptr);
  ~SyncScheduler() override;

  // The first check is due at once (Due from the event loop); the timers and watches begin.
  void Start();
  // A check ended at now (seconds since 1970), well or not: the next is due kCheckIntervalSeconds
  // later, or at once on a wake-up or the network's return. Once Due has come, no other Due comes
  // before Checked, so that checks never pile up; a wake-up or the network's return meanwhile
  // makes one more Due follow Checked, as the check in flight may have met the network asleep.
  void Checked(std::int64_t now);
  // The 6-hour checks wait (a password refused) until Resume; a wake-up or the network's return
  // does not end the wait either. Where the check is overdue at Resume, the next poll says so.
  void Pause();
  void Resume();
  bool Paused() const { return paused_; }

  // What the watches call, open to tests.
  void MachineWoke();
  void NetworkReturned();
  // Each reachability QNetworkInformation reports: Online after a state known not to be Online
  // is the network's return. Unknown ends no absence and begins none, so that a backend that only
  // learns the state after loading calls for no second check at start.
  void ReachabilityChanged(QNetworkInformation::Reachability reachability);

 signals:
  void Due();

 private slots:
  // logind's signal; a slot by name, as QtDBus connects signals of the bus by signature.
  void PrepareForSleep(bool sleeping);

 private:
  void Poll();
  void WatchSleep();
  void WatchNetwork();
  // A cause that comes from outside the clock: Due at once, or after the check in flight.
  void Prompt();
  void Fire();
  std::int64_t Now() const;

  SchedulerHooks hooks_;
  QTimer poll_;
  std::int64_t next_ = 0;
  bool started_ = false;
  bool paused_ = false;
  bool inFlight_ = false;    // Due came and Checked has not yet
  bool followUp_ = false;    // a wake-up or the network's return while in flight
  bool wasOffline_ = false;  // the last known reachability was not Online
};

}  // namespace jb
