#pragma once
// What the program asks of the address book it follows, behind a boundary it can cross at run
// time: the checks (ContactsSync) and their schedule (SyncScheduler) live in a module of their
// own, libjahresbote-kontakte.so, that the program opens only when a subscription needs it, so
// that its start maps neither Qt Network nor QtKeychain (nor Kerberos through them). Only QtCore
// and our own types cross; so do no signals, as a QObject's meta-object would then exist on both
// sides: the service calls back through std::function.

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "subscription/ContactsSettings.h"
#include "subscription/ContactsStore.h"
#include "subscription/SyncFailure.h"
#include "subscription/qt/CardDav.h"

namespace jb {

// Who started a check: the boxes come only for a check started by hand.
enum class CheckOrigin { Background, ByHand };

struct CheckOutcome {
  SyncFailure failure;   // kind None: the check succeeded
  ContactsCount count;   // the address book as it now stands
  bool changed = false;  // KONTAKTE.DAT was replaced: the announcement must be rewritten
  bool ok() const { return failure.kind == SyncFailureKind::None; }
};

// The calls of ContactsSync and SyncScheduler of the same names say what each one does.
class ContactsService {
 public:
  virtual ~ContactsService() = default;

  struct Callbacks {
    // The schedule says a check is due.
    std::function<void()> due = {};
    std::function<void(CheckOrigin origin, const CheckOutcome& outcome)> finished = {};
    // KONTAKTE.INI changed: the menu and the dialog read anew.
    std::function<void()> settingsChanged = {};
  };
  // Each is called from the event loop, never inside a call of this service.
  virtual void SetCallbacks(Callbacks callbacks) = 0;

  virtual const std::optional<ContactsSettings>& Settings() const = 0;
  virtual bool Subscribed() const = 0;
  virtual bool Busy() const = 0;
  virtual void Check(CheckOrigin origin) = 0;
  using Tried =
      std::function<void(const CheckOutcome& outcome, std::vector<AddressBookInfo> books)>;
  virtual void Try(ContactsSettings candidate, const QString& password, Tried done) = 0;
  virtual bool Subscribe(ContactsSettings settings, const QString& password,
                         SyncFailure* failure) = 0;
  virtual bool Unsubscribe() = 0;
  virtual void Abort() = 0;
  virtual bool PasswordInMemoryOnly() const = 0;
  virtual bool WaitingForPassword() const = 0;
  // Whether the check would send to url at all (http:// only to a loopback address).
  virtual bool IsSafeAddress(const QUrl& url) const = 0;

  // The schedule: Start, and Checked after every check with the schedule's own clock.
  virtual void StartSchedule() = 0;
  virtual void ScheduleChecked() = 0;
  virtual void PauseSchedule() = 0;
  virtual void ResumeSchedule() = 0;
  virtual bool SchedulePaused() const = 0;
};

// The module and the one function it exports: a new service following workDir's KONTAKTE.INI
// with the system's certificates, limits, Secret Service and clocks; the caller owns it.
inline constexpr char kContactsModuleName[] = "libjahresbote-kontakte.so";
inline constexpr char kContactsFactorySymbol[] = "jb_make_contacts_service";
using ContactsServiceFactory = ContactsService*(const char* workDir);

}  // namespace jb
