#pragma once
// Following the address book of a data directory: one check at a time, from KONTAKTE.INI and the
// password to KONTAKTE.DAT, a server's (CardDav) or a local folder's (VdirFolder). Nothing here
// waits: every step is a callback from the event loop, so that no check delays a paint, a box or
// the closing of the program. A failed check changes neither file but KONTAKTE.INI's last error,
// so that the program works offline from the last copy.

#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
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
#include "subscription/qt/ContactsService.h"
#include "subscription/qt/DavHttp.h"
#include "subscription/qt/PasswordStore.h"

namespace jb {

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
  // address books discovery found (none where candidate names its address book), for the dialog
  // to list where there are several. A folder needs no password. One trial at a time: a new one
  // ends the last, whose done is then never called, as after Abort.
  using Tried = ContactsService::Tried;
  void Try(ContactsSettings candidate, const QString& password, Tried done);

  // "Übernehmen": KONTAKTE.INI written with settings (the cards and token kept where the address,
  // the user and the address book are those of the subscription so far, else dropped, and
  // KONTAKTE.DAT with them), the password given to the store (in this run's memory where there is
  // no Secret Service), then a check by hand. False, and nothing changed, where KONTAKTE.INI
  // cannot be written, or the address carries a password (https://user:password@...), which
  // KONTAKTE.INI would then keep in the clear; failure says why. A server address without a
  // scheme is taken as https://.
  bool Subscribe(ContactsSettings settings, const QString& password,
                 SyncFailure* failure = nullptr);

  // "Abbestellen": any check ended, KONTAKTE.INI and KONTAKTE.DAT removed, the password removed
  // from the store. Finished is not emitted; SettingsChanged is. False where a file that exists
  // could not be removed (errno set): Settings() then says what is left.
  bool Unsubscribe();

  // The closing of the program: any check and any trial ended at once, without writing and with
  // no callback later; the files are as the last finished check left them.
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
  struct Trial;
  void Start(std::shared_ptr<Run> run);
  void WithPassword(std::shared_ptr<Run> run, const QUrl& server, QString password);
  void FetchBook(std::shared_ptr<Run> run);
  void Succeed(std::shared_ptr<Run> run, CardChanges changes);
  void Fail(std::shared_ptr<Run> run, SyncFailure failure, bool contactsChanged = false);
  void Finish(std::shared_ptr<Run> run, CheckOutcome outcome);
  bool Current(const std::shared_ptr<Run>& run) const { return run != nullptr && run == run_; }
  void StartTrial(std::shared_ptr<Trial> trial);
  void FetchTrial(std::shared_ptr<Trial> trial, const QUrl& book);
  void EndTrial(const std::shared_ptr<Trial>& trial, const CheckOutcome& outcome,
                std::vector<AddressBookInfo> books);
  std::int64_t Now() const;

  std::string workDir_;
  SyncEnvironment environment_;
  std::optional<ContactsSettings> settings_;
  std::unique_ptr<SessionPasswords> passwords_;
  std::unique_ptr<DavHttp> http_;
  std::unique_ptr<CardDav> dav_;
  std::shared_ptr<Run> run_;
  std::shared_ptr<Trial> trial_;
  // No password came from the store this run: the background checks wait for the dialog.
  bool passwordMissing_ = false;
};

}  // namespace jb
