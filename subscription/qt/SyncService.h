#pragma once
// ContactsService over ContactsSync and SyncScheduler: what the module libjahresbote-kontakte.so
// hands the program, and what tests build from the static libraries with an environment of their
// own.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "subscription/qt/ContactsService.h"
#include "subscription/qt/ContactsSync.h"
#include "subscription/qt/SyncScheduler.h"

namespace jb {

class SyncService : public ContactsService {
 public:
  SyncService(std::string workDir, SyncEnvironment environment, SchedulerHooks hooks);
  ~SyncService() override;

  void SetCallbacks(Callbacks callbacks) override;
  const std::optional<ContactsSettings>& Settings() const override { return sync_.Settings(); }
  bool Subscribed() const override { return sync_.Subscribed(); }
  bool Busy() const override { return sync_.Busy(); }
  void Check(CheckOrigin origin) override { sync_.Check(origin); }
  void Try(ContactsSettings candidate, const QString& password, Tried done) override;
  bool Subscribe(ContactsSettings settings, const QString& password, SyncFailure* failure) override;
  bool Unsubscribe() override { return sync_.Unsubscribe(); }
  void Abort() override { sync_.Abort(); }
  bool PasswordInMemoryOnly() const override { return sync_.PasswordInMemoryOnly(); }
  bool WaitingForPassword() const override { return sync_.WaitingForPassword(); }
  bool IsSafeAddress(const QUrl& url) const override;

  void StartSchedule() override { scheduler_.Start(); }
  void ScheduleChecked() override;
  void PauseSchedule() override { scheduler_.Pause(); }
  void ResumeSchedule() override { scheduler_.Resume(); }
  bool SchedulePaused() const override { return scheduler_.Paused(); }

  // The schedule itself, for tests that play a wake-up or the network's return.
  SyncScheduler& Scheduler() { return scheduler_; }

 private:
  std::function<std::int64_t()> now_;
  ContactsSync sync_;
  SyncScheduler scheduler_;
  Callbacks callbacks_;
};

}  // namespace jb
