#pragma once
// "Adressbuch abonnieren": the address of the address book this data directory follows (a server
// or a local folder of .vcf files), the user and the password; "Prüfen" tries them without
// writing anything, "Übernehmen" subscribes and closes the dialog, "Abbestellen" stops following.
// The dialog holds no logic of the check: it asks a SubscriptionHost, and nothing it does waits
// for the network, so that it stays responsive while "Prüfen" runs.

#include <QDialog>
#include <QString>
#include <QTimeZone>
#include <QUrl>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/Platform.h"
#include "subscription/ContactsSettings.h"
#include "subscription/SyncFailure.h"
#include "subscription/qt/ContactsService.h"

namespace Ui {
class SubscriptionDialog;
}

namespace jb {

// What the dialog asks of the subscription it shows and changes.
class SubscriptionHost {
 public:
  virtual ~SubscriptionHost() = default;
  // KONTAKTE.INI as it now stands; nothing: no subscription.
  virtual const std::optional<ContactsSettings>& Settings() const = 0;
  virtual bool PasswordInMemoryOnly() const = 0;
  virtual bool WaitingForPassword() const = 0;
  // As ContactsSync's: done comes from the event loop, perhaps after the dialog has gone.
  virtual void Try(ContactsSettings candidate, const QString& password,
                   ContactsService::Tried done) = 0;
  virtual bool Subscribe(ContactsSettings settings, const QString& password,
                         SyncFailure* failure) = 0;
  // False where the subscription's files could not all be removed; the host has said why.
  virtual bool Unsubscribe() = 0;
  // Whether a check would send to url at all: an http:// address only to a loopback one.
  virtual bool IsSafeAddress(const QUrl& url) const = 0;
};

inline constexpr char kSubscriptionCaption[] = "Adressbuch abonnieren";
// UTF-8: where no Secret Service keeps the password.
inline constexpr char kPasswordInMemoryNote[] =
    "Kein Schlüsselbund (Secret Service) gefunden: das Passwort gilt nur bis zum Beenden.";

// "Letzter Abgleich: 30.12.2026, 17:40" for seconds since 1970 in zone; empty for 0 (never).
QString LastCheckText(std::int64_t seconds, const QTimeZone& zone = QTimeZone::systemTimeZone());

class SubscriptionDialog : public QDialog {
  Q_OBJECT

 public:
  // boxes shows what "Prüfen" found and why "Übernehmen" failed.
  SubscriptionDialog(QWidget* parent, SubscriptionHost& host, MessageBoxService& boxes);
  ~SubscriptionDialog() override;

  // KONTAKTE.INI changed meanwhile (a check in the background ended): the notes read anew.
  void SettingsChanged();

 protected:
  bool event(QEvent* event) override;

 private:
  // Wrapped notes need more height the narrower they are set, which neither the window's minimum
  // size nor Qt's first sizing (at most two thirds of the screen) takes into account: at big type
  // they would lose their last lines. The dialog widens until its texts fit the screen's height,
  // and grows to what they need whenever notes come or go; it never shrinks under the user.
  void FitToTexts();
  void ShowNotes();
  // The subscription the fields describe: the address book found so far is kept where the
  // address and the user are still those it was found for.
  ContactsSettings Candidate() const;
  // The reason an address is refused before anything is sent to it; empty: none.
  QString Refusal(const QString& address) const;
  void FieldsEdited();
  void Check();
  void Apply();
  void Unsubscribe();
  void Tried(const QString& address, const QString& user, const CheckOutcome& outcome,
             std::vector<AddressBookInfo> books);
  void BookChosen();
  void Box(const std::string& utf8);

  SubscriptionHost& host_;
  MessageBoxService& boxes_;
  std::unique_ptr<Ui::SubscriptionDialog> ui_;
  // The address books found by the last "Prüfen" for address and user.
  std::vector<AddressBookInfo> books_;
  QString booksAddress_;
  QString booksUser_;
  std::optional<AddressBookInfo> chosen_;
  bool passwordRefused_ = false;  // by the last "Prüfen"
  bool trying_ = false;
};

}  // namespace jb
