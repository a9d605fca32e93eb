#pragma once
// The commands of the address book the data directory follows: "Adressbuch abonnieren..." (403)
// and "Kontakte jetzt abgleichen" (404), and what the window does with the checks: they begin
// after its first paint, run when the schedule says, end as the program closes, and tell their
// end (a box for a check by hand; one in the background has ContactsSync's line on the standard
// error alone).

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/Platform.h"
#include "shell/ReminderCommands.h"
#include "shell/SubscriptionDialog.h"
#include "subscription/qt/ContactsSync.h"
#include "subscription/qt/SyncScheduler.h"

namespace jb {

inline constexpr char kSyncCaption[] = "Kontakte abgleichen";

class SubscriptionCommands : public QObject, public SubscriptionHost {
  Q_OBJECT

 public:
  // Follows workDir's KONTAKTE.INI; no check runs before FirstPaint. environment is asked for
  // once, as the first check or the dialog needs it: HTTPS's CA list alone costs the system's
  // certificates loaded, which the first paint does not wait for.
  SubscriptionCommands(CommandHost& host, MessageBoxService& boxes, ProcessExit& exit,
                       std::string workDir, std::function<SyncEnvironment()> environment,
                       SchedulerHooks hooks);
  ~SubscriptionCommands() override;

  // 403: the dialog, until it is closed.
  void RunDialog();
  // 404: a check by hand, whose end is a box.
  void SyncNow();
  bool Subscribed() const { return sync_ ? sync_->Subscribed() : subscribedAtStart_; }

  // The window has been painted: the schedule begins where there is a subscription. The first
  // paint alone counts.
  void FirstPaint();
  // The program closes: a check in flight ends without writing, and no other begins.
  void Close();

  // Made on the first call.
  ContactsSync& Sync() const;
  SyncScheduler& Scheduler() { return scheduler_; }

  // SubscriptionHost, for the dialog.
  const std::optional<ContactsSettings>& Settings() const override { return Sync().Settings(); }
  bool PasswordInMemoryOnly() const override { return Sync().PasswordInMemoryOnly(); }
  bool WaitingForPassword() const override { return Sync().WaitingForPassword(); }
  void Try(ContactsSettings candidate, const QString& password, ContactsSync::Tried done) override;
  bool Subscribe(ContactsSettings settings, const QString& password, SyncFailure* failure) override;
  bool Unsubscribe() override;

 private:
  // Whether settings are the server subscription as it stands, whose password the store keeps.
  bool Unchanged(const ContactsSettings& settings) const;
  void StartSchedule();
  void Due();
  void Finished(CheckOrigin origin, const CheckOutcome& outcome);

  CommandHost& host_;
  MessageBoxService& boxes_;
  ProcessExit& exit_;
  std::function<std::int64_t()> now_;
  std::string workDir_;
  std::function<SyncEnvironment()> environment_;
  bool subscribedAtStart_;
  mutable std::unique_ptr<ContactsSync> sync_;
  SyncScheduler scheduler_;
  QPointer<SubscriptionDialog> dialog_;
  bool painted_ = false;
  bool scheduled_ = false;
  bool closed_ = false;
};

}  // namespace jb
