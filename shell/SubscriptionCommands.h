#pragma once
// The commands of the address book the data directory follows: "Adressbuch abonnieren..." (403)
// and "Kontakte jetzt abgleichen" (404), and what the window does with the checks: they begin
// after its first paint, run when the schedule says, end as the program closes, and tell their
// end (a box for a check by hand; one in the background has ContactsSync's line on the standard
// error alone).

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/Platform.h"
#include "shell/ReminderCommands.h"
#include "shell/SubscriptionDialog.h"
#include "subscription/qt/ContactsService.h"

namespace jb {

inline constexpr char kSyncCaption[] = "Kontakte abgleichen";

class SubscriptionCommands : public QObject, public SubscriptionHost {
  Q_OBJECT

 public:
  // Makes the service of the checks following workDir; nullptr, with why in error: there is
  // none (its module is missing).
  using ServiceFactory = std::function<std::unique_ptr<ContactsService>(const std::string& workDir,
                                                                        std::string& error)>;
  // Follows workDir's KONTAKTE.INI; no check runs before FirstPaint. makeService is called once,
  // as the first check or the dialog needs it: the module it loads, and HTTPS's CA list, cost
  // what the first paint does not wait for. unavailable is told why, where it makes none.
  SubscriptionCommands(CommandHost& host, MessageBoxService& boxes, ProcessExit& exit,
                       std::string workDir, ServiceFactory makeService,
                       std::function<void(const std::string& why)> unavailable);
  ~SubscriptionCommands() override;

  // 403: the dialog, until it is closed.
  void RunDialog();
  // 404: a check by hand, whose end is a box.
  void SyncNow();
  bool Subscribed() const { return sync_ ? sync_->Subscribed() : subscribedAtStart_; }
  // Whether 403 and 404 can work: false once the service could not be made.
  bool Available() const { return unavailable_.empty(); }
  // Why not (UTF-8); empty while Available.
  const std::string& Unavailable() const { return unavailable_; }

  // The window has been painted: the schedule begins where there is a subscription. The first
  // paint alone counts.
  void FirstPaint();
  // The program closes: a check in flight ends without writing, and no other begins.
  void Close();

  // Made on the first call; nullptr where it cannot be made (Unavailable says why).
  ContactsService* Service() const;
  // The service, where a caller knows it is there (Service() is not null).
  ContactsService& Sync() const { return *Service(); }

  // SubscriptionHost, for the dialog.
  const std::optional<ContactsSettings>& Settings() const override { return Sync().Settings(); }
  bool PasswordInMemoryOnly() const override { return Sync().PasswordInMemoryOnly(); }
  bool WaitingForPassword() const override { return Sync().WaitingForPassword(); }
  void Try(ContactsSettings candidate, const QString& password,
           ContactsService::Tried done) override;
  bool Subscribe(ContactsSettings settings, const QString& password, SyncFailure* failure) override;
  bool Unsubscribe() override;
  bool IsSafeAddress(const QUrl& url) const override;

 private:
  // Whether settings are the server subscription as it stands, whose password the store keeps.
  bool Unchanged(const ContactsSettings& settings) const;
  void StartSchedule();
  void Due();
  void Finished(CheckOrigin origin, const CheckOutcome& outcome);

  CommandHost& host_;
  MessageBoxService& boxes_;
  ProcessExit& exit_;
  std::string workDir_;
  ServiceFactory makeService_;
  std::function<void(const std::string& why)> tellUnavailable_;
  bool subscribedAtStart_;
  mutable std::unique_ptr<ContactsService> sync_;
  mutable std::string unavailable_;
  QPointer<SubscriptionDialog> dialog_;
  bool painted_ = false;
  bool scheduled_ = false;
  bool closed_ = false;
};

}  // namespace jb
