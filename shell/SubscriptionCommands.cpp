#include "shell/SubscriptionCommands.h"

#include <QDateTime>
#include <cerrno>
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
                                           std::function<SyncEnvironment()> environment,
                                           SchedulerHooks hooks)
    : host_(host),
      boxes_(boxes),
      exit_(exit),
      now_(hooks.wallClock ? hooks.wallClock : [] { return QDateTime::currentSecsSinceEpoch(); }),
      workDir_(std::move(workDir)),
      environment_(std::move(environment)),
      subscribedAtStart_(ReadContactsSettings(workDir_).has_value()),
      scheduler_(std::move(hooks)) {
  connect(&scheduler_, &SyncScheduler::Due, this, [this] { Due(); });
}

ContactsSync& SubscriptionCommands::Sync() const {
  if (sync_)
    return *sync_;
  sync_ =
      std::make_unique<ContactsSync>(workDir_, environment_ ? environment_() : SyncEnvironment{});
  // Made on first use, as a cache is filled: what the object stands for does not change.
  auto* self = const_cast<SubscriptionCommands*>(this);
  connect(
      sync_.get(), &ContactsSync::Finished, self,
      [self](CheckOrigin origin, const CheckOutcome& outcome) { self->Finished(origin, outcome); });
  connect(sync_.get(), &ContactsSync::SettingsChanged, self, [self] {
    if (self->dialog_)
      self->dialog_->SettingsChanged();
  });
  return *sync_;
}

SubscriptionCommands::~SubscriptionCommands() {
  Close();
}

void SubscriptionCommands::RunDialog() {
  ExecDialog(
      [this] {
        auto dialog = std::make_unique<SubscriptionDialog>(host_.DialogParent(), *this, boxes_);
        dialog_ = dialog.get();
        return dialog;
      },
      boxes_, exit_);
}

void SubscriptionCommands::SyncNow() {
  if (!closed_ && Subscribed())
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
  const std::optional<ContactsSettings>& current = Sync().Settings();
  return current && !current->user.empty() && !IsFolderAddress(current->address) &&
         current->address == settings.address && current->user == settings.user &&
         current->addressBook == settings.addressBook;
}

void SubscriptionCommands::StartSchedule() {
  if (scheduled_ || closed_)
    return;
  scheduled_ = true;
  scheduler_.Start();
}

void SubscriptionCommands::Try(ContactsSettings candidate, const QString& password,
                               ContactsSync::Tried done) {
  Sync().Try(std::move(candidate), password, std::move(done));
}

bool SubscriptionCommands::Subscribe(ContactsSettings settings, const QString& password,
                                     SyncFailure* failure) {
  // The dialog never shows the password kept: its field opens empty, and "Übernehmen" (the
  // default button, Return) with the subscription as it was must not put an empty password in
  // place of the one kept. Nothing new to save: the check by hand alone.
  if (Unchanged(settings) && password.isEmpty()) {
    scheduler_.Resume();
    if (painted_)
      StartSchedule();
    Sync().Check(CheckOrigin::ByHand);
    return true;
  }
  if (!Sync().Subscribe(std::move(settings), password, failure))
    return false;
  // The user has acted: a password refused before no longer holds the schedule back.
  scheduler_.Resume();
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
  if (closed_ || !Subscribed() || Sync().Busy())
    return;
  Sync().Check(CheckOrigin::Background);
}

void SubscriptionCommands::Finished(CheckOrigin origin, const CheckOutcome& outcome) {
  if (closed_)
    return;
  scheduler_.Checked(now_());
  if (outcome.failure.kind == SyncFailureKind::PasswordWrong)
    scheduler_.Pause();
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
