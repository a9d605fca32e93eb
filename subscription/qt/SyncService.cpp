/*
 * Joins a contacts sync and its scheduler behind one service and passes their signals on to
 * callbacks the caller may set. Due from the scheduler only reaches the due callback: the caller
 * starts the check and afterwards calls ScheduleChecked, without which no further Due comes.
 */
#include "subscription/qt/SyncService.h"

#include <QDateTime>
#include <utility>

#include "subscription/qt/DavHttp.h"

namespace jb {

// now_ is declared before scheduler_ and so copies the clock out of hooks before hooks is moved
// from.
SyncService::SyncService(std::string workDir, SyncEnvironment environment, SchedulerHooks hooks)
    : now_(hooks.wallClock ? hooks.wallClock : [] { return QDateTime::currentSecsSinceEpoch(); }),
      sync_(std::move(workDir), std::move(environment)),
      scheduler_(std::move(hooks)) {
  // The callbacks are read when the signal comes, so that SetCallbacks may come at any time.
  QObject::connect(&scheduler_, &SyncScheduler::Due, &scheduler_, [this] {
    if (callbacks_.due)
      callbacks_.due();
  });
  QObject::connect(&sync_, &ContactsSync::Finished, &sync_,
                   [this](CheckOrigin origin, const CheckOutcome& outcome) {
                     if (callbacks_.finished)
                       callbacks_.finished(origin, outcome);
                   });
  QObject::connect(&sync_, &ContactsSync::SettingsChanged, &sync_, [this] {
    if (callbacks_.settingsChanged)
      callbacks_.settingsChanged();
  });
}

// Aborts while callbacks_, declared last and so destroyed first, still exists.
SyncService::~SyncService() {
  sync_.Abort();
}

void SyncService::SetCallbacks(Callbacks callbacks) {
  callbacks_ = std::move(callbacks);
}

void SyncService::Try(ContactsSettings candidate, const QString& password, Tried done) {
  sync_.Try(std::move(candidate), password, std::move(done));
}

bool SyncService::Subscribe(ContactsSettings settings, const QString& password,
                            SyncFailure* failure) {
  return sync_.Subscribe(std::move(settings), password, failure);
}

bool SyncService::IsSafeAddress(const QUrl& url) const {
  return DavHttp::IsSafeUrl(url);
}

// Reads the hooks' clock, so a test's clock also sets the next due time.
void SyncService::ScheduleChecked() {
  scheduler_.Checked(now_());
}

}  // namespace jb
