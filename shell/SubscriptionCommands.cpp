#include "shell/SubscriptionCommands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "base/Paths.h"
#include "base/Transliterate.h"
#include "subscription/ContactsStore.h"
#include "widgets/ExecDialog.h"

namespace jb {

SubscriptionCommands::SubscriptionCommands(CommandHost& host, MessageBoxService& boxes,
                                           ProcessExit& exit, std::string workDir,
                                           ServiceFactory makeService,
                                           std::function<void(const std::string& why)> unavailable)
    : host_(host),
      boxes_(boxes),
      exit_(exit),
      workDir_(std::move(workDir)),
      makeService_(std::move(makeService)),
      tellUnavailable_(std::move(unavailable)),
      subscribedAtStart_(ReadContactsSettings(workDir_).has_value()) {}

ContactsService* SubscriptionCommands::Service() const {
  if (sync_ || !unavailable_.empty())
    return sync_.get();
  std::string why;
  sync_ = makeService_ ? makeService_(workDir_, why) : nullptr;
  if (!sync_) {
    unavailable_ = why.empty() ? std::string("Kein Abgleich von Adressbüchern") : why;
    // One line, once: the menu says the rest.
    std::fprintf(stderr, "tivola: %s\n", unavailable_.c_str());
    if (tellUnavailable_)
      tellUnavailable_(unavailable_);
    return nullptr;
  }
  // Made on first use, as a cache is filled: what the object stands for does not change.
  auto* self = const_cast<SubscriptionCommands*>(this);
  sync_->SetCallbacks({
      .due = [self] { self->Due(); },
      .finished = [self](CheckOrigin origin,
                         const CheckOutcome& outcome) { self->Finished(origin, outcome); },
      .settingsChanged =
          [self] {
            if (self->dialog_)
              self->dialog_->SettingsChanged();
          },
  });
  return sync_.get();
}

SubscriptionCommands::~SubscriptionCommands() {
  Close();
}

void SubscriptionCommands::RunDialog() {
  if (closed_ || !Available())
    return;
  if (Service() == nullptr) {
    // Asked for by hand: a box says why nothing opens.
    boxes_.Show(BoxOwner::MainWindow, Utf8ToCp1252(unavailable_), kSubscriptionCaption,
                BoxButtons::Ok);
    return;
  }
  ExecDialog(
      [this] {
        auto dialog = std::make_unique<SubscriptionDialog>(host_.DialogParent(), *this, boxes_);
        dialog_ = dialog.get();
        return dialog;
      },
      boxes_, exit_);
}

void SubscriptionCommands::SyncNow() {
  if (closed_ || !Subscribed() || !Available())
    return;
  if (Service() == nullptr) {
    boxes_.Show(BoxOwner::MainWindow, Utf8ToCp1252(unavailable_), kSyncCaption, BoxButtons::Ok);
    return;
  }
  Sync().Check(CheckOrigin::ByHand);
}

void SubscriptionCommands::FirstPaint() {
  if (painted_)
    return;
  painted_ = true;
  if (Subscribed())
    StartSchedule();
}

void SubscriptionCommands::Close() {
  closed_ = true;
  if (sync_)
    sync_->Abort();
}

bool SubscriptionCommands::Unchanged(const ContactsSettings& settings) const {
  if (Service() == nullptr)
    return false;
  const std::optional<ContactsSettings>& current = Sync().Settings();
  return current && !current->user.empty() && !IsFolderAddress(current->address) &&
         current->address == settings.address && current->user == settings.user &&
         current->addressBook == settings.addressBook;
}

void SubscriptionCommands::StartSchedule() {
  if (scheduled_ || closed_ || Service() == nullptr)
    return;
  scheduled_ = true;
  Sync().StartSchedule();
}

void SubscriptionCommands::Try(ContactsSettings candidate, const QString& password,
                               ContactsService::Tried done) {
  Sync().Try(std::move(candidate), password, std::move(done));
}

bool SubscriptionCommands::IsSafeAddress(const QUrl& url) const {
  return Sync().IsSafeAddress(url);
}

bool SubscriptionCommands::Subscribe(ContactsSettings settings, const QString& password,
                                     SyncFailure* failure) {
  // The dialog never shows the password kept: its field opens empty, and "Übernehmen" (the
  // default button, Return) with the subscription as it was must not put an empty password in
  // place of the one kept. Nothing new to save: the check by hand alone.
  if (Unchanged(settings) && password.isEmpty()) {
    Sync().ResumeSchedule();
    if (painted_)
      StartSchedule();
    Sync().Check(CheckOrigin::ByHand);
    return true;
  }
  if (!Sync().Subscribe(std::move(settings), password, failure))
    return false;
  // The user has acted: a password refused before no longer holds the schedule back.
  Sync().ResumeSchedule();
  if (painted_)
    StartSchedule();
  return true;
}

bool SubscriptionCommands::Unsubscribe() {
  const bool removed = Sync().Unsubscribe();
  const int error = errno;
  // KONTAKTE.DAT is gone, or may be, and its sentences with it.
  host_.RedrawAnnouncement();
  if (!removed) {
    std::string text(kContactsFileName);
    text.append(" oder ").append(kContactsSettingsName);
    text.append(" konnte nicht entfernt werden: ").append(std::strerror(error));
    boxes_.Show(BoxOwner::Focus, Utf8ToCp1252(text), kSubscriptionCaption, BoxButtons::Ok);
  }
  return removed;
}

void SubscriptionCommands::Due() {
  // A check already running (one by hand) is the one the schedule asks for.
  if (closed_ || !Subscribed() || Service() == nullptr || Sync().Busy())
    return;
  Sync().Check(CheckOrigin::Background);
}

void SubscriptionCommands::Finished(CheckOrigin origin, const CheckOutcome& outcome) {
  if (closed_)
    return;
  Sync().ScheduleChecked();
  if (outcome.failure.kind == SyncFailureKind::PasswordWrong)
    Sync().PauseSchedule();
  if (outcome.changed)
    host_.RedrawAnnouncement();
  // Nobody asked for a check in the background: it must not stop the program with a box. Its
  // failure is ContactsSync's one line on the standard error, and the dialog's last error.
  if (origin == CheckOrigin::Background)
    return;
  std::string text =
      outcome.ok() ? ContactsCountText(outcome.count) : SyncFailureText(outcome.failure);
  // The dialog that says so is closed by now: the first check after "Übernehmen" tells it.
  const std::optional<ContactsSettings>& settings = Sync().Settings();
  if (settings && !settings->user.empty() && !IsFolderAddress(settings->address) &&
      Sync().PasswordInMemoryOnly()) {
    text.append("\n\n").append(kPasswordInMemoryNote);
  }
  boxes_.Show(BoxOwner::MainWindow, Utf8ToCp1252(text), kSyncCaption, BoxButtons::Ok);
}

}  // namespace jb
