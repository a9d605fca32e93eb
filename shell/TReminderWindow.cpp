#include "shell/TReminderWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QSessionManager>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <filesystem>
#include <new>
#include <string_view>
#include <system_error>
#include <utility>

#include "announce/FixedDateMelodies.h"
#include "base/Cp1252.h"
#include "base/FileBound.h"
#include "base/IoError.h"
#include "desktop/Autostart.h"
#include "desktop/qt/BringToFront.h"
#include "desktop/qt/DBusNotifier.h"
#include "shell/AccessibleAnnouncement.h"
#include "shell/AnnouncementView.h"
#include "shell/ContactsModule.h"
#include "shell/MainMenu.h"
#include "shell/MenuCommands.h"
#include "shell/QtDrawSurface.h"
#include "shell/StartupProbes.h"

namespace jb {

namespace {

constexpr std::string_view kCloseQuestion = "Wirklich beenden ?";
// Reads oddly, and is kept word for word all the same: it is the program's own text.
constexpr std::string_view kCloseCaption = "Es ist steht ein Ereignis an";
constexpr std::string_view kNoDriverText = "Kein Sound-Treiber";
constexpr std::string_view kSpeakAtStartCaption = "Beim Start vorlesen";

// How long after a paint the picture on screen still counts as the announcement of now.
constexpr std::chrono::milliseconds kFreshPicture{500};

std::string CurrentDirectory() {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::current_path(error);
  // A current directory that has been removed has no name; its files are still reached through
  // ".".
  return error ? std::string(".") : path.string();
}

}  // namespace

TReminderWindow::TReminderWindow(QWidget* parent, const QString& title, WindowServices services)
    : QMainWindow(parent),
      defer_(services.defer ? std::move(services.defer)
                            : Deferrer([this](std::function<void()> action) {
                                QTimer::singleShot(0, this, std::move(action));
                              })),
      boxes_(services.boxes, defer_),
      clock_(services.clock),
      monotonic_(services.monotonicClock != nullptr ? *services.monotonicClock : steadyClock_),
      exit_(services.exit),
      sound_(services.makeSound([this](std::int16_t voices) { NoSoundDriver(voices); })),
      announcer_(std::make_unique<Announcer>(state_, clock_, *sound_, boxes_)),
      frame_(services.platformReportsPosition.value_or(
          !QGuiApplication::platformName().startsWith(QLatin1String("wayland")))) {
  setWindowTitle(title);
  utf8Notice_ = std::make_unique<Utf8FileNotice>(*announcer_, boxes_, defer_);
  readLimitNotice_ = std::make_unique<ReadLimitNotice>(*announcer_, boxes_, defer_);
  commands_ = std::make_unique<ReminderCommands>(
      static_cast<CommandHost&>(*this), state_,
      CommandServices{boxes_, exit_, services.waitCursor, services.files, services.printer},
      services.findLauncher ? services.findLauncher() : InstalledLauncher());
  if (services.makeNotifier) {
    notifier_ =
        services.makeNotifier([this](const std::string& token) { BringToFront(*this, token); });
  }
  if (notifier_) {
    eventNotifier_ = std::make_unique<EventNotifier>(*notifier_);
    announcer_->ReportAnnouncedEvents(eventNotifier_.get());
  }

  try {
    state_.WorkDir = services.currentDirectory ? services.currentDirectory() : CurrentDirectory();
    subscription_ = std::make_unique<SubscriptionCommands>(
        static_cast<CommandHost&>(*this), boxes_, exit_, state_.WorkDir,
        services.makeContactsService ? std::move(services.makeContactsService)
                                     : SubscriptionCommands::ServiceFactory(&LoadContactsService),
        [this](const std::string& why) { ContactsUnavailable(why); });
    speech_ = std::make_unique<SpeechCommands>(
        *sound_, state_.WorkDir,
        services.settingsPath.isEmpty() ? UserSettingsPath() : services.settingsPath,
        services.makeSpeaker ? std::move(services.makeSpeaker)
                             : SpeechCommands::SpeakerFactory(&MakeQtSpeaker),
        [this] { SpeechStateChanged(); },
        [this](const QString& why) {
          // Box texts are Windows-1252, as the rest of the program's.
          boxes_.Show(BoxOwner::MainWindow, Utf16ToCp1252(why.toStdU16String()),
                      kSpeakAtStartCaption, BoxButtons::Ok);
        });
    menu_ = std::make_unique<MainMenu>(*this, GeburtstagMenu(*commands_, *subscription_, *speech_),
                                       [this](int id) { Command(id); });
    // Corrected before the scroller takes its ranges from W and H.
    state_.AlarmDays =
        frame_.Restore(ReadOptionsFile(state_.WorkDir).value_or(TOptionsRecord{})).AlarmDays;
    CreateScroller();
    if (services.awaitFonts)
      services.awaitFonts();
    TextFont = QtDrawSurface::AnnouncementFont();
    state_.EventPending = false;
    if (services.parameterCount > 0)
      RefuseParameters();
    FillNameTables(state_);
    GetNow(clock_, state_.Now);
    for (const std::uint8_t melody : FixedDateMelodies(state_.Now.Day, state_.Now.Month))
      sound_->PlayMelody(melody);
    RefreshOnPaint = true;
    readLimitNotice_->Refresh([this] {
      announcer_->WriteHeader();
      announcer_->ScanEvents();
    });
  } catch (const IoError& error) {
    Fatal(error);
  }
  constructing_ = false;

#if QT_CONFIG(sessionmanager)
  connect(
      qApp, &QGuiApplication::commitDataRequest, this,
      [this](QSessionManager& manager) { CommitSession(manager); }, Qt::DirectConnection);
  // The session manager ends the program later, in a message of its own, through the
  // application's quit event; a logout called off by another program sends nothing.
  qApp->installEventFilter(this);
#endif
  SpeechStateChanged();
  frame_.Place(*this);
}

TReminderWindow::~TReminderWindow() = default;

void TReminderWindow::CreateScroller() {
  view_ = new AnnouncementView(
      this, [this] { PaintView(); }, [this] { sound_->Stop(); }, [this] { speech_->Stop(); });
  setCentralWidget(view_);
  view_->SetTextSource([this] { return ReadAnnouncementBytes(state_.WorkDir); });
  // Taken from the size of the start and kept: the announcement does not follow the window.
  // Computed without 16-bit wrap-around, which would give a large window no range at all.
  view_->SetRanges((5 * int{frame_.Width()}) / 12, (5 * int{frame_.Height()}) / 12);
}

void TReminderWindow::RefuseParameters() {
  boxes_.Beep(BeepKind::Exclamation);
  boxes_.Show(BoxOwner::None, "Feature not implemented", "Parameter", BoxButtons::Ok);
  exit_.Exit(0);
}

TOptionsRecord TReminderWindow::Options() const {
  return frame_.Record(state_.AlarmDays);
}

void TReminderWindow::Paint(DrawSurface& surface) {
  if (RefreshOnPaint && !readLimitNotice_->Refresh([this] { announcer_->Refresh(); }))
    return;
  ShowAnnouncement(surface);
}

void TReminderWindow::ShowAnnouncement(DrawSurface& surface) {
  painter_.Show(surface, state_.WorkDir, view_->VerticalRange() * AnnouncementView::kUnit);
}

void TReminderWindow::PaintView() {
  if (stopped_)
    return;
  QWidget* viewport = view_->viewport();
  QPainter painter(viewport);
  painter.translate(-view_->Origin());
  QtDrawSurface surface(painter, TextFont, viewport->palette().color(viewport->backgroundRole()));

  painting_ = true;
  boxes_.Hold();
  std::optional<IoError> failure;
  try {
    Paint(surface);
  } catch (const IoError& error) {
    failure = error;
  }
  painting_ = false;

  if (failure) {
    // The fatal box may only open once the paint is over; nothing else runs until it has.
    painter.end();
    boxes_.ReleaseQuietly();
    stopped_ = true;
    defer_([this, error = *failure] {
      boxes_.ShowHeld();
      FatalStop(error, boxes_, exit_);
    });
    return;
  }
  boxes_.Release();
  utf8Notice_->AfterPaint();
  readLimitNotice_->AfterPaint();
  lastPaint_ = monotonic_.Now();
  NoteFirstPaint();
  // Only now, so that no check of the address book delays the first picture.
  subscription_->FirstPaint();
  // The speaker too: connecting to speech-dispatcher can wait for the server to start.
  const std::tuple<int, int, int> day{state_.Now.Year, state_.Now.Month, state_.Now.Day};
  if (!paintedDay_) {
    speech_->FirstPaint();
  } else if (*paintedDay_ != day) {
    speech_->NewDay();
  }
  paintedDay_ = day;
}

bool TReminderWindow::CanClose() {
  if (!state_.EventPending)
    return true;
  boxes_.Beep(BeepKind::Question);
  return boxes_.Show(BoxOwner::MainWindow, kCloseQuestion, kCloseCaption, BoxButtons::YesNo) !=
         BoxAnswer::No;
}

void TReminderWindow::Done() {
  if (done_)
    return;
  done_ = true;
  // First, so that no answer of a server comes in while the rest of the end waits.
  subscription_->Close();
  speech_->Close();
  sound_->Stop();
  sound_->Close();
  try {
    WriteOptionsFile(state_.WorkDir, Options());
  } catch (const IoError& error) {
    Fatal(error);
  }
}

bool TReminderWindow::AnswerSessionEnd(const std::function<bool()>& allowInteraction) {
  // A session that may not ask goes on: nobody could answer.
  const bool mayEnd = !state_.EventPending || !allowInteraction() || CanClose();
  sessionMayEnd_ = mayEnd;
  return mayEnd;
}

bool TReminderWindow::eventFilter(QObject* watched, QEvent* event) {
  // Qt closes every window on the quit event: after an end the user allowed, that close neither
  // asks again nor saves.
  if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit && sessionMayEnd_)
    sessionEnding_ = true;
  if (watched == windowHandle() && event->type() == QEvent::Expose)
    Exposed(windowHandle()->isExposed());
  return QMainWindow::eventFilter(watched, event);
}

void TReminderWindow::CommitSession(QSessionManager& manager) {
#if QT_CONFIG(sessionmanager)
  // A restored session would start the program again with Qt's "-session" arguments, which the
  // program refuses with a box at every login: it is started by the user or the autostart only.
  manager.setRestartHint(QSessionManager::RestartNever);
  bool interacted = false;
  const bool mayEnd = AnswerSessionEnd([&] {
    interacted = manager.allowsInteraction();
    return interacted;
  });
  if (!mayEnd) {
    manager.cancel();
  } else if (interacted) {
    manager.release();
  }
#else
  (void)manager;
#endif
}

void TReminderWindow::closeEvent(QCloseEvent* event) {
  if (stopped_) {
    event->ignore();
    return;
  }
  if (done_ || sessionEnding_) {
    subscription_->Close();
    speech_->Close();
    event->accept();
    return;
  }
  if (!CanClose()) {
    event->ignore();
    return;
  }
  Done();
  event->accept();
}

void TReminderWindow::Command(int id) {
  if (stopped_)
    return;
  try {
    menu_->Run(id);
  } catch (const IoError& error) {
    Fatal(error);
  } catch (const FileTooLarge& refusal) {
    ShowFileTooLarge(boxes_, refusal, CommandCaption(id));
  } catch (const std::bad_alloc&) {
    ShowOutOfMemory(boxes_, CommandCaption(id));
  }
}

QAction* TReminderWindow::Action(int id) const {
  return menu_->Action(id);
}

void TReminderWindow::ContactsUnavailable(const std::string& why) {
  const QString tip = QString::fromStdString(why);
  for (const int id : {cmd::kSubscribe, cmd::kSyncNow}) {
    if (QAction* action = menu_ ? menu_->Action(id) : nullptr) {
      action->setEnabled(false);
      action->setStatusTip(tip);
    }
  }
}

void TReminderWindow::RedrawAnnouncement() {
  view_->viewport()->update();
}

void TReminderWindow::RewriteAnnouncement() {
  StopSound();
  readLimitNotice_->Refresh([this] { announcer_->Refresh(); });
  view_->ScrollTo(0, 0);
  view_->viewport()->repaint();
}

void TReminderWindow::StopSound() {
  sound_->Stop();
}

void TReminderWindow::SpeechStateChanged() {
  const bool available = speech_->Available();
  const QString tip = speech_->WhyNot();
  for (const int id : {cmd::kSpeak, cmd::kSpeakAtStart}) {
    if (QAction* action = menu_ ? menu_->Action(id) : nullptr) {
      action->setEnabled(available);
      action->setStatusTip(tip);
    }
  }
  if (QAction* action = menu_ ? menu_->Action(cmd::kSpeakAtStart) : nullptr)
    action->setChecked(speech_->SpeaksAtStart());
}

void TReminderWindow::NoSoundDriver(std::int16_t voices) {
  boxes_.Beep(BeepKind::Exclamation);
  boxes_.Show(constructing_ ? BoxOwner::None : BoxOwner::MainWindow, kNoDriverText,
              std::to_string(voices), BoxButtons::YesNo);
}

void TReminderWindow::Fatal(const IoError& error) {
  FatalStop(error, boxes_, exit_);
}

void TReminderWindow::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  frame_.Follow(*this);
}

void TReminderWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  frame_.Follow(*this);
}

void TReminderWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (QWindow* window = windowHandle(); window != nullptr && !watchingExposes_) {
    watchingExposes_ = true;
    window->installEventFilter(this);
  }
  view_->setFocus();
  frame_.Follow(*this);
}

void TReminderWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange)
    return;
  frame_.Follow(*this);
  if (isMinimized()) {
    returning_ = true;
  } else if (returning_) {
    returning_ = false;
    view_->viewport()->update();
  }
}

// The window system puts the window back on screen (restored from an icon, shown again on its
// desktop, a part another window covered uncovered), and Qt only copies the old picture back:
// yesterday's day would stay until the next resize. Each return is a repaint, and so a refresh; the
// dirty view is painted as Qt handles the expose. Window systems send exposes
// in bursts (a window manager's second one after a map, one after each resize), and an expose
// that comes while the picture is fresh has nothing new to show; a repaint for it would only
// queue the melodies again.
void TReminderWindow::Exposed(bool exposed) {
  if (!exposed) {
    returning_ = true;
    return;
  }
  if (returning_) {
    returning_ = false;
  } else if (!lastPaint_ || monotonic_.Now() - *lastPaint_ < kFreshPicture) {
    return;  // the first paint is on its way, or the picture is fresh
  }
  view_->viewport()->update();
}

}  // namespace jb
