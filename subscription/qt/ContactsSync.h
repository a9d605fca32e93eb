#pragma once
// Following the address book of a data directory: one check at a time, from KONTAKTE.INI and the
// password to KONTAKTE.DAT, a server's (CardDav) or a local folder's (VdirFolder). Nothing here
// waits: every step is a callback from the event loop, so that no check delays a paint, a box or
// the closing of the program. A failed check changes neither file but KONTAKTE.INI's last error,
// so that the program works offline from the last copy.

#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "subscription/ContactsSettings.h"
#include "subscription/ContactsStore.h"
#include "subscription/SyncFailure.h"
#include "subscription/qt/CardDav.h"
#include "subscription/qt/DavHttp.h"
#include "subscription/qt/PasswordStore.h"

namespace jb {

// Who started a check: the boxes come only for a check started by hand.
enum class CheckOrigin { Background, ByHand };

struct CheckOutcome {
  SyncFailure failure;   // kind None: the check succeeded
  ContactsCount count;   // the address book as it now stands
  bool changed = false;  // KONTAKTE.DAT was replaced: the announcement must be rewritten
  bool ok() const { return failure.kind == SyncFailureKind::None; }
};

struct SyncEnvironment {
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  DavLimits limits = {};
  // nullptr: QtKeychain's (MakeKeychainStore).
  std::unique_ptr<PasswordStore> passwords = nullptr;
  // Seconds since 1970; empty: the system clock.
  std::function<std::int64_t()> now = {};
};

class ContactsSync : public QObject {
  Q_OBJECT

 public:
  ContactsSync(std::string workDir, SyncEnvironment environment, QObject* parent = nullptr);
  ~ContactsSync() override;

  // KONTAKTE.INI as it now stands (read at construction and after each change); nothing: no
  // subscription.
  const std::optional<ContactsSettings>& Settings() const { return settings_; }
  bool Subscribed() const { return settings_.has_value(); }
  bool Busy() const;

  // Checks the subscription: the password from the store, discovery where no address book is
  // known yet, the fetch, then KONTAKTE.DAT and KONTAKTE.INI (StoreCheckResult); on failure
  // KONTAKTE.INI's last error alone. Finished follows, once. A check already running is not
  // started twice: a check by hand asked for meanwhile makes the running one count as by hand. A
  // background check while the password was refused, or while none is known this run, ends at
  // once with PasswordWrong or PasswordMissing and no request.
  void Check(CheckOrigin origin);

  // The dialog's "Prüfen": candidate with password tried as a check would run it (discovery and
  // the fetch), writing nothing anywhere; done with the outcome (count of what came in) and the
  // address books found, for the dialog to list where there are several.
  using Tried =
      std::function<void(const CheckOutcome& outcome, std::vector<AddressBookInfo> books)>;
  void Try(ContactsSettings candidate, const QString& password, Tried done);

  // "Übernehmen": KONTAKTE.INI written with settings (the cards and token kept where the address,
  // the user and the address book are those of the subscription so far, else dropped, and
  // KONTAKTE.DAT with them), the password given to the store (in this run's memory where there is
  // no Secret Service), then a check by hand. False, and nothing changed, where KONTAKTE.INI
  // cannot be written; failure says why.
  bool Subscribe(ContactsSettings settings, const QString& password,
                 SyncFailure* failure = nullptr);

  // "Abbestellen": any check ended, KONTAKTE.INI and KONTAKTE.DAT removed, the password removed
  // from the store. Finished is not emitted; SettingsChanged is.
  void Unsubscribe();

  // The closing of the program: any check ended at once, without writing; the files are as the
  // last finished check left them.
  void Abort();

  // Whether no Secret Service keeps the password, so that it is asked once per run.
  bool PasswordInMemoryOnly() const;
  // Whether a check waits for the user: a refused password, or none known this run.
  bool WaitingForPassword() const;

 signals:
  void Finished(jb::CheckOrigin origin, const jb::CheckOutcome& outcome);
  // KONTAKTE.INI changed (a check, Subscribe, Unsubscribe): the menu and the dialog read anew.
  void SettingsChanged();

 private:
  struct Run;
  std::string workDir_;
  SyncEnvironment environment_;
  std::optional<ContactsSettings> settings_;
  std::unique_ptr<SessionPasswords> passwords_;
  std::unique_ptr<DavHttp> http_;
  std::unique_ptr<CardDav> dav_;
  std::shared_ptr<Run> run_;
  bool passwordMissing_ = false;
};

}  // namespace jb
