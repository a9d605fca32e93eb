#include "subscription/qt/SyncScheduler.h"

#include <QDBusConnection>
#include <QNetworkInformation>
#include <ctime>
#include <utility>

namespace jb {

SyncScheduler::SyncScheduler(SchedulerHooks hooks, QObject* parent)
    : QObject(parent), hooks_(std::move(hooks)) {
  // A coarse timer is plenty for a clock read each minute, and lets the system bundle wake-ups.
  poll_.setTimerType(Qt::CoarseTimer);
  poll_.setInterval(hooks_.poll);
  connect(&poll_, &QTimer::timeout, this, &SyncScheduler::Poll);
}

SyncScheduler::~SyncScheduler() = default;

std::int64_t SyncScheduler::Now() const {
  return hooks_.wallClock ? hooks_.wallClock() : static_cast<std::int64_t>(std::time(nullptr));
}

void SyncScheduler::Start() {
  if (started_)
    return;
  started_ = true;
  next_ = Now();
  QTimer::singleShot(0, this, &SyncScheduler::Poll);
  poll_.start();
  // The watches come after the first check is on its way: opening the system bus and loading
  // the network backend take a moment that must not fall into the start.
  QTimer::singleShot(0, this, [this] {
    if (hooks_.watchSleep)
      WatchSleep();
    if (hooks_.watchNetwork)
      WatchNetwork();
  });
}

void SyncScheduler::Checked(std::int64_t now) {
  inFlight_ = false;
  next_ = now + kCheckIntervalSeconds;
  if (followUp_) {
    followUp_ = false;
    if (started_ && !paused_)
      QTimer::singleShot(0, this, &SyncScheduler::Prompt);
  }
}

void SyncScheduler::Pause() {
  paused_ = true;
  followUp_ = false;
}

void SyncScheduler::Resume() {
  paused_ = false;
}

void SyncScheduler::MachineWoke() {
  Prompt();
}

void SyncScheduler::NetworkReturned() {
  Prompt();
}

void SyncScheduler::Prompt() {
  if (!started_ || paused_)
    return;
  if (inFlight_) {
    followUp_ = true;
    return;
  }
  Fire();
}

void SyncScheduler::Fire() {
  inFlight_ = true;
  emit Due();
}

void SyncScheduler::Poll() {
  const std::int64_t now = Now();
  // A clock set back would otherwise put the next check as far off as it went back.
  if (next_ > now + kCheckIntervalSeconds)
    next_ = now + kCheckIntervalSeconds;
  // A QTimer stands still while the machine sleeps; the wall clock does not, so a sleep past the
  // due time shows here at the first poll after waking.
  if (started_ && !paused_ && !inFlight_ && now >= next_)
    Fire();
}

void SyncScheduler::PrepareForSleep(bool sleeping) {
  if (!sleeping)
    MachineWoke();
}

void SyncScheduler::WatchSleep() {
  QDBusConnection bus = QDBusConnection::systemBus();
  // Where there is no system bus there is nothing to hear, and nothing to say about it.
  if (!bus.isConnected())
    return;
  // Any sender: naming logind's service would have QtDBus ask the bus for its owner, and wait for
  // the answer; a PrepareForSleep from elsewhere costs no more than one check.
  bus.connect(QString(), QStringLiteral("/org/freedesktop/login1"),
              QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
              this, SLOT(PrepareForSleep(bool)));
}

namespace {

bool Offline(QNetworkInformation::Reachability reachability) {
  return reachability == QNetworkInformation::Reachability::Disconnected ||
         reachability == QNetworkInformation::Reachability::Local ||
         reachability == QNetworkInformation::Reachability::Site;
}

}  // namespace

void SyncScheduler::ReachabilityChanged(QNetworkInformation::Reachability reachability) {
  if (reachability == QNetworkInformation::Reachability::Online) {
    const bool returned = wasOffline_;
    wasOffline_ = false;
    if (returned)
      NetworkReturned();
  } else if (Offline(reachability)) {
    wasOffline_ = true;
  }
}

void SyncScheduler::WatchNetwork() {
  if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
    return;
  QNetworkInformation* information = QNetworkInformation::instance();
  if (information == nullptr)
    return;
  wasOffline_ = Offline(information->reachability());
  connect(information, &QNetworkInformation::reachabilityChanged, this,
          &SyncScheduler::ReachabilityChanged);
}

}  // namespace jb

// The meta-object code in this file's own object, so that a program needing only the scheduler
// does not pull in the meta-objects, and with them the code, of the whole library.
#include "moc_SyncScheduler.cpp"
