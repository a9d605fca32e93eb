#include "subscription/qt/ContactsSync.h"

#include <unistd.h>

#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <utility>

#include "base/IoError.h"
#include "base/Paths.h"
#include "subscription/VdirFolder.h"

namespace jb {

// One check. Every step holds the run it belongs to and goes on only while that is still the
// current one: Abort, Unsubscribe, Subscribe and the destructor drop it, and a callback that comes
// afterwards (the password store's cannot be called back) then writes nothing.
struct ContactsSync::Run {
  CheckOrigin origin = CheckOrigin::Background;
  // Given with "Übernehmen": used as it is, rather than read back from the store, whose write of
  // it may not have ended yet.
  std::optional<QString> password;
  // KONTAKTE.INI as the check found it: what a failure writes its last error into.
  std::optional<ContactsSettings> stored;
  // What the check works on: the address book discovery found, then the cards that came in.
  ContactsSettings settings;
};

// The dialog's "Prüfen", on its own connection: its credentials are the dialog's, not the
// subscription's, and it may run beside a check.
struct ContactsSync::Trial {
  Trial(const SyncEnvironment& environment, Tried whenDone)
      : http(std::make_unique<DavHttp>(environment.tls, environment.limits)),
        dav(std::make_unique<CardDav>(*http)),
        done(std::move(whenDone)) {}
  ~Trial() {
    dav->Abort();
    http->AbortAll();
  }
  Trial(const Trial&) = delete;
  Trial& operator=(const Trial&) = delete;

  std::unique_ptr<DavHttp> http;
  std::unique_ptr<CardDav> dav;  // after http: it uses it to its end
  Tried done;
  ContactsSettings candidate;
  QString password;
  std::vector<AddressBookInfo> books;
};

namespace {

// The server for address: "https://" where the user typed none, so that "cloud.example.org"
// works and never goes out in the clear. The user name comes from its own field, so any in the
// address is dropped. Invalid where address names no server.
QUrl ServerUrl(const std::string& address) {
  QString text = QString::fromStdString(address).trimmed();
  if (!text.contains(QStringLiteral("://")))
    text.prepend(QStringLiteral("https://"));
  QUrl url(text, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QStringLiteral("https") && scheme != QStringLiteral("http")) ||
      url.host().isEmpty())
    return {};
  url.setUserInfo({});
  return url;
}

SyncFailure Failure(SyncFailureKind kind, std::string host, std::string detail = {}) {
  SyncFailure failure;
  failure.kind = kind;
  failure.host = std::move(host);
  failure.detail = std::move(detail);
  return failure;
}

std::string HostOf(const QUrl& url) {
  return url.host().toStdString();
}

// A write of KONTAKTE.DAT or KONTAKTE.INI that failed, in words: in which folder, which file, and
// why.
SyncFailure LocalFilesFailure(std::string_view workDir, const IoError& error) {
  std::string why(error.Place().file == io_place::kContactsCreate.file ? kContactsFileName
                                                                       : kContactsSettingsName);
  switch (error.Code()) {
    case IoCode::FileNotFound:
    case IoCode::PathNotFound:
      why += ": Verzeichnis nicht gefunden";
      break;
    case IoCode::AccessDenied:
      why += ": Zugriff verweigert";
      break;
    default:
      why += ": Schreibfehler";
      break;
  }
  char code[48];
  std::snprintf(code, sizeof code, ", Fehler %d bei %04X:%04X", static_cast<int>(error.Code()),
                error.Place().file, error.Place().operation);
  return Failure(SyncFailureKind::LocalFiles, std::string(workDir), why + code);
}

QString KeyOf(std::string_view workDir, const ContactsSettings& settings) {
  return PasswordKey(workDir, settings.address, settings.user);
}

// Whether a check of settings asks for a password: a server with a user name.
bool NeedsPassword(const ContactsSettings& settings) {
  return !settings.user.empty() && !IsFolderAddress(settings.address);
}

// The one line of a check in the background that failed: its words name the server or the folder,
// and the prefix says what was being checked, for a reader of a log that holds other lines too.
void Complain(const std::string& text) {
  std::fprintf(stderr, "tivola: Kontakte: %s\n", text.c_str());
}

}  // namespace

ContactsSync::ContactsSync(std::string workDir, SyncEnvironment environment, QObject* parent)
    : QObject(parent),
      workDir_(std::move(workDir)),
      environment_(std::move(environment)),
      settings_(ReadContactsSettings(workDir_)),
      passwords_(std::make_unique<SessionPasswords>(environment_.passwords != nullptr
                                                        ? std::move(environment_.passwords)
                                                        : MakeKeychainStore())),
      http_(std::make_unique<DavHttp>(environment_.tls, environment_.limits)),
      dav_(std::make_unique<CardDav>(*http_)) {}

ContactsSync::~ContactsSync() {
  Abort();
}

bool ContactsSync::Busy() const {
  return run_ != nullptr;
}

bool ContactsSync::PasswordInMemoryOnly() const {
  return passwords_->NoService();
}

bool ContactsSync::WaitingForPassword() const {
  return settings_.has_value() && (settings_->passwordRejected || passwordMissing_);
}

std::int64_t ContactsSync::Now() const {
  return environment_.now ? environment_.now() : static_cast<std::int64_t>(std::time(nullptr));
}

void ContactsSync::Check(CheckOrigin origin) {
  if (run_ != nullptr) {
    if (origin == CheckOrigin::ByHand)
      run_->origin = CheckOrigin::ByHand;
    return;
  }
  run_ = std::make_shared<Run>();
  run_->origin = origin;
  // Never inside the call: the caller may be a paint, a menu or a slot of Finished.
  QTimer::singleShot(0, this, [this, weak = std::weak_ptr<Run>(run_)] {
    if (auto run = weak.lock(); Current(run))
      Start(run);
  });
}

void ContactsSync::Start(std::shared_ptr<Run> run) {
  run->stored = settings_;
  if (!settings_.has_value()) {
    Fail(run, Failure(SyncFailureKind::BadAddress, {}));
    return;
  }
  run->settings = *settings_;
  const ContactsSettings& settings = run->settings;

  // A folder is local files only, read at once; what it costs is the files that changed.
  std::string folder;
  if (IsFolderAddress(settings.address, &folder)) {
    VdirResult result = CheckVdir(folder, settings);
    if (result.ok)
      Succeed(run, std::move(result.changes));
    else
      Fail(run, std::move(result.failure));
    return;
  }

  const QUrl server = ServerUrl(settings.address);
  if (!server.isValid()) {
    Fail(run, Failure(SyncFailureKind::BadAddress, settings.address));
    return;
  }
  if (!DavHttp::IsSafeUrl(server)) {
    Fail(run, Failure(SyncFailureKind::InsecureAddress, HostOf(server)));
    return;
  }
  // Only the user can end these waits; asking the server again would only draw another 401.
  if (run->origin == CheckOrigin::Background && settings.passwordRejected) {
    Fail(run, Failure(SyncFailureKind::PasswordWrong, HostOf(server)));
    return;
  }
  if (run->origin == CheckOrigin::Background && passwordMissing_) {
    Fail(run, Failure(SyncFailureKind::PasswordMissing, HostOf(server)));
    return;
  }

  if (run->password.has_value() || settings.user.empty()) {
    WithPassword(run, server, run->password.value_or(QString()));
    return;
  }
  passwords_->Read(KeyOf(workDir_, settings), [this, weak = std::weak_ptr<Run>(run), server](
                                                  PasswordResult result, const QString& password) {
    auto current = weak.lock();
    if (!Current(current))
      return;
    if (result != PasswordResult::Done) {
      passwordMissing_ = true;
      Fail(current, Failure(SyncFailureKind::PasswordMissing, HostOf(server)));
      return;
    }
    WithPassword(current, server, password);
  });
}

void ContactsSync::WithPassword(std::shared_ptr<Run> run, const QUrl& server, QString password) {
  passwordMissing_ = false;
  http_->SetCredentials(QString::fromStdString(run->settings.user), password);
  if (!run->settings.addressBook.empty()) {
    FetchBook(run);
    return;
  }
  dav_->Discover(server, [this, weak = std::weak_ptr<Run>(run)](std::vector<AddressBookInfo> books,
                                                                const SyncFailure& failure) {
    auto current = weak.lock();
    if (!Current(current))
      return;
    if (failure.kind != SyncFailureKind::None) {
      Fail(current, failure);
      return;
    }
    if (books.empty()) {
      Fail(current,
           Failure(SyncFailureKind::NotAddressBook, HostOf(ServerUrl(current->settings.address))));
      return;
    }
    // The books come sorted by display name; with several and none chosen, the first is taken
    // until the user chooses another in the dialog. Cards and token of no known book are void.
    ContactsSettings& settings = current->settings;
    settings.addressBook = books.front().url.toString().toStdString();
    settings.addressBookName = books.front().displayName.toStdString();
    settings.cards.clear();
    settings.syncToken.clear();
    FetchBook(current);
  });
}

void ContactsSync::FetchBook(std::shared_ptr<Run> run) {
  const QUrl book(QString::fromStdString(run->settings.addressBook));
  dav_->Fetch(
      book, run->settings,
      [this, weak = std::weak_ptr<Run>(run)](CardChanges changes, const SyncFailure& failure) {
        auto current = weak.lock();
        if (!Current(current))
          return;
        if (failure.kind != SyncFailureKind::None)
          Fail(current, failure);
        else
          Succeed(current, std::move(changes));
      });
}

void ContactsSync::Succeed(std::shared_ptr<Run> run, CardChanges changes) {
  ContactsSettings settings = run->settings;
  std::string token = changes.syncToken;
  ApplyCardChanges(settings, std::move(changes));
  settings.syncToken = std::move(token);
  settings.lastError.clear();
  settings.passwordRejected = false;
  bool changed = false;
  try {
    changed = StoreCheckResult(workDir_, settings, Now());
  } catch (const IoError& error) {
    // KONTAKTE.INI comes second: where it failed, KONTAKTE.DAT may be new already.
    Fail(run, LocalFilesFailure(workDir_, error),
         error.Place().file == io_place::kContactsSettingsCreate.file);
    return;
  }
  settings_ = std::move(settings);
  CheckOutcome outcome;
  outcome.count = CountContacts(settings_->cards);
  outcome.changed = changed;
  emit SettingsChanged();
  Finish(run, outcome);
}

void ContactsSync::Fail(std::shared_ptr<Run> run, SyncFailure failure, bool contactsChanged) {
  bool written = false;
  if (run->stored.has_value()) {
    ContactsSettings settings = *run->stored;
    settings.lastError = SyncFailureText(failure);
    if (failure.kind == SyncFailureKind::PasswordWrong)
      settings.passwordRejected = true;
    // The same failure again leaves the file as it is.
    if (settings != *run->stored) {
      try {
        WriteContactsSettings(workDir_, settings);
        settings_ = std::move(settings);
        written = true;
      } catch (const IoError& error) {
        Complain(SyncFailureText(LocalFilesFailure(workDir_, error)));
      }
    }
  }
  CheckOutcome outcome;
  outcome.count = CountContacts(settings_.has_value() ? settings_->cards : run->settings.cards);
  outcome.failure = std::move(failure);
  outcome.changed = contactsChanged;
  if (written)
    emit SettingsChanged();
  Finish(run, outcome);
}

void ContactsSync::Finish(std::shared_ptr<Run> run, CheckOutcome outcome) {
  // A slot of SettingsChanged may have ended the check meanwhile.
  if (!Current(run))
    return;
  run_.reset();
  if (!outcome.ok() && run->origin == CheckOrigin::Background)
    Complain(SyncFailureText(outcome.failure));
  emit Finished(run->origin, outcome);
}

void ContactsSync::Try(ContactsSettings candidate, const QString& password, Tried done) {
  // What came in is counted whole: the cards and token of the subscription play no part.
  candidate.cards.clear();
  candidate.syncToken.clear();
  auto trial = std::make_shared<Trial>(environment_, std::move(done));
  trial->candidate = std::move(candidate);
  trial->password = password;
  trial_ = trial;
  QTimer::singleShot(0, this, [this, weak = std::weak_ptr<Trial>(trial)] {
    if (auto current = weak.lock(); current != nullptr && current == trial_)
      StartTrial(current);
  });
}

void ContactsSync::StartTrial(std::shared_ptr<Trial> trial) {
  const ContactsSettings& candidate = trial->candidate;
  CheckOutcome outcome;
  std::string folder;
  if (IsFolderAddress(candidate.address, &folder)) {
    VdirResult result = CheckVdir(folder, candidate);
    if (result.ok) {
      ContactsSettings cards;
      ApplyCardChanges(cards, std::move(result.changes));
      outcome.count = CountContacts(cards.cards);
    } else {
      outcome.failure = std::move(result.failure);
    }
    EndTrial(trial, outcome, {});
    return;
  }
  const QUrl server = ServerUrl(candidate.address);
  if (!server.isValid())
    outcome.failure = Failure(SyncFailureKind::BadAddress, candidate.address);
  else if (!DavHttp::IsSafeUrl(server))
    outcome.failure = Failure(SyncFailureKind::InsecureAddress, HostOf(server));
  if (!outcome.ok()) {
    EndTrial(trial, outcome, {});
    return;
  }
  trial->http->SetCredentials(QString::fromStdString(candidate.user), trial->password);
  if (!candidate.addressBook.empty()) {
    FetchTrial(trial, QUrl(QString::fromStdString(candidate.addressBook)));
    return;
  }
  trial->dav->Discover(server, [this, weak = std::weak_ptr<Trial>(trial), server](
                                   std::vector<AddressBookInfo> books, const SyncFailure& failure) {
    auto current = weak.lock();
    if (current == nullptr || current != trial_)
      return;
    CheckOutcome found;
    found.failure = failure;
    if (found.ok() && books.empty())
      found.failure = Failure(SyncFailureKind::NotAddressBook, HostOf(server));
    if (!found.ok()) {
      EndTrial(current, found, {});
      return;
    }
    current->books = std::move(books);
    FetchTrial(current, current->books.front().url);
  });
}

void ContactsSync::FetchTrial(std::shared_ptr<Trial> trial, const QUrl& book) {
  trial->dav->Fetch(
      book, trial->candidate,
      [this, weak = std::weak_ptr<Trial>(trial)](CardChanges changes, const SyncFailure& failure) {
        auto current = weak.lock();
        if (current == nullptr || current != trial_)
          return;
        CheckOutcome outcome;
        outcome.failure = failure;
        if (outcome.ok()) {
          ContactsSettings cards;
          ApplyCardChanges(cards, std::move(changes));
          outcome.count = CountContacts(cards.cards);
        }
        EndTrial(current, outcome, std::move(current->books));
      });
}

void ContactsSync::EndTrial(const std::shared_ptr<Trial>& trial, const CheckOutcome& outcome,
                            std::vector<AddressBookInfo> books) {
  trial_.reset();
  Tried done = std::move(trial->done);
  // This runs inside a callback of the trial's own connection, which must outlive the call: it
  // goes from the event loop.
  QTimer::singleShot(0, this, [trial] {});
  done(outcome, std::move(books));
}

bool ContactsSync::Subscribe(ContactsSettings settings, const QString& password,
                             SyncFailure* failure) {
  if (!IsFolderAddress(settings.address)) {
    // KONTAKTE.INI is no place for a password, and one in the address would end up there.
    const QUrl url(QString::fromStdString(settings.address).trimmed());
    if (!url.password().isEmpty()) {
      if (failure != nullptr)
        *failure = Failure(SyncFailureKind::BadAddress, HostOf(url),
                           "Das Passwort gehört nicht in die Adresse, sondern in sein Feld.");
      return false;
    }
  }

  const bool same = settings_.has_value() && settings_->address == settings.address &&
                    settings_->user == settings.user &&
                    settings_->addressBook == settings.addressBook;
  if (same) {
    settings.cards = settings_->cards;
    settings.syncToken = settings_->syncToken;
    settings.lastCheck = settings_->lastCheck;
  } else {
    settings.cards.clear();
    settings.syncToken.clear();
    settings.lastCheck = 0;
  }
  settings.lastError.clear();
  settings.passwordRejected = false;

  try {
    WriteContactsSettings(workDir_, settings);
  } catch (const IoError& error) {
    if (failure != nullptr)
      *failure = LocalFilesFailure(workDir_, error);
    return false;
  }
  // The check that follows is of the new settings; one of the old ones would write the old.
  Abort();
  if (!same) {
    // The old address book's events must not be announced as the new one's: they go with its
    // cards, and the check that follows brings the new ones.
    const std::string contacts = JoinPath(workDir_, kContactsFileName);
    if (::unlink(contacts.c_str()) != 0 && errno != ENOENT) {
      const int err = errno;
      Complain(contacts + ": " + std::strerror(err));
    }
  }

  const std::optional<ContactsSettings> old = std::move(settings_);
  if (old.has_value() && NeedsPassword(*old) && KeyOf(workDir_, *old) != KeyOf(workDir_, settings))
    passwords_->Remove(KeyOf(workDir_, *old), [](PasswordResult) {});
  if (NeedsPassword(settings)) {
    passwords_->Write(KeyOf(workDir_, settings), password, [](PasswordResult result) {
      if (result == PasswordResult::Failed)
        Complain("Das Passwort konnte nicht im Schlüsselbund gespeichert werden.");
    });
  }
  settings_ = std::move(settings);
  passwordMissing_ = false;

  Check(CheckOrigin::ByHand);
  run_->password = password;
  emit SettingsChanged();
  return true;
}

bool ContactsSync::Unsubscribe() {
  Abort();
  const std::optional<ContactsSettings> old = settings_;
  const bool removed = RemoveSubscription(workDir_);
  const int err = errno;
  // What is left where a file could not be removed: the password stays with it.
  settings_ = ReadContactsSettings(workDir_);
  if (removed && old.has_value() && NeedsPassword(*old))
    passwords_->Remove(KeyOf(workDir_, *old), [](PasswordResult) {});
  passwordMissing_ = false;
  emit SettingsChanged();
  errno = err;
  return removed;
}

void ContactsSync::Abort() {
  run_.reset();
  trial_.reset();
  dav_->Abort();
  http_->AbortAll();
}

}  // namespace jb
