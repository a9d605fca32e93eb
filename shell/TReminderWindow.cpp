#include "shell/TReminderWindow.h"

#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QSessionManager>
#include <QTimer>
#include <QWindow>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <new>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/FileBound.h"
#include "base/IoError.h"
#include "base/Paths.h"
#include "base/TextLineReader.h"
#include "base/WaitScope.h"
#include "desktop/Autostart.h"
#include "desktop/qt/DBusNotifier.h"
#include "editor/dialogs/EventEditorDialog.h"
#include "exchange/ExchangeCommands.h"
#include "options/AlarmText.h"
#include "options/WindowPlacement.h"
#include "shell/AnnouncementView.h"
#include "shell/FirstPaint.h"
#include "shell/MenuCommands.h"
#include "shell/QtDrawSurface.h"

namespace jb {

namespace {

// The announcement's layout.
constexpr Rgb kHeaderColour{0, 128, 0};
constexpr Rgb kSentenceColour{192, 0, 0};
constexpr int kStartY = 1;
constexpr int kLineStep = 24;
constexpr int kTextX = 8;
constexpr int kEraseX = 1;
constexpr std::size_t kEraseWidth = 119;
constexpr std::size_t kLongestLine = 132;
// Lines below this bottom are sentences: the header has three lines.
constexpr int kHeaderBottom = 72;

// The melodies of the start on a few dates of the year; only the first date that matches plays.
struct FixedDate {
  int day;
  int month;
  std::array<std::uint8_t, 3> melodies;
  std::size_t count;
};
constexpr std::array<FixedDate, 4> kFixedDates{{
    {6, 11, {2, 1, 2}, 3},
    {12, 2, {2, 5, 2}, 3},
    {21, 3, {1}, 1},
    {16, 12, {0}, 1},
}};

constexpr std::string_view kCloseQuestion = "Wirklich beenden ?";
constexpr std::string_view kCloseCaption = "Es ist steht ein Ereignis an";
constexpr std::string_view kNoDriverText = "Kein Sound-Treiber";

// How long after a paint the picture on screen still counts as the announcement of now.
constexpr std::chrono::milliseconds kFreshPicture{500};

std::string CurrentDirectory() {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::current_path(error);
  // A current directory that has been removed has no name; its files are still reached through
  // ".".
  return error ? std::string(".") : path.string();
}

void PutDecimal(EditBuffer& buffer, std::int16_t value) {
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size() - 1, value);
  *end = '\0';
  (void)error;  // six characters always fit
}

ScreenRect ToScreenRect(const QRect& area) {
  return {area.x(), area.y(), area.width(), area.height()};
}

ScreenLayout CurrentScreens(bool positionKnown) {
  ScreenLayout layout;
  layout.positionKnown = positionKnown;
  for (const QScreen* screen : QGuiApplication::screens()) {
    layout.available.push_back(ToScreenRect(screen->availableGeometry()));
  }
  if (const QScreen* primary = QGuiApplication::primaryScreen()) {
    layout.primary = ToScreenRect(primary->availableGeometry());
  }
  return layout;
}

bool RestoredState(Qt::WindowStates state) {
  return !(state & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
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
      exit_(services.exit),
      waitCursor_(services.waitCursor),
      files_(services.files),
      printer_(services.printer),
      sound_(services.makeSound([this](std::int16_t voices) { NoSoundDriver(voices); })),
      announcer_(std::make_unique<Announcer>(state_, clock_, *sound_, boxes_)) {
  setWindowTitle(title);
  utf8Notice_ = std::make_unique<Utf8FileNotice>(*announcer_, boxes_, defer_);
  readLimitNotice_ = std::make_unique<ReadLimitNotice>(*announcer_, boxes_, defer_);
  launcher_ = services.findLauncher ? services.findLauncher() : InstalledLauncher();
  reportsPosition_ = services.platformReportsPosition.value_or(
      !QGuiApplication::platformName().startsWith(QLatin1String("wayland")));
  if (services.makeNotifier) {
    notifier_ =
        services.makeNotifier([this](const std::string& token) { BringToFront(*this, token); });
  }
  if (notifier_) {
    eventNotifier_ = std::make_unique<EventNotifier>(*notifier_);
    announcer_->ReportAnnouncedEvents(eventNotifier_.get());
  }

  try {
    BuildMenu();
    state_.WorkDir = services.currentDirectory ? services.currentDirectory() : CurrentDirectory();
    ReadOptions();
    CreateScroller();
    if (services.awaitFonts)
      services.awaitFonts();
    TextFont = QtDrawSurface::AnnouncementFont();
    state_.EventPending = false;
    ShownLines = 0;
    if (services.parameterCount > 0)
      RefuseParameters();
    FillNameTables(state_);
    GetNow(clock_, state_.Now);
    PlayFixedDateMelodies();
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
  PlaceWindow();
}

TReminderWindow::~TReminderWindow() = default;

void TReminderWindow::BuildMenu() {
  QMenuBar* bar = menuBar();
  // A global menu elsewhere on the desktop would lose the help menu's place at the right end.
  bar->setNativeMenuBar(false);
  auto item = [this](QMenu* menu, const char* name, const QString& text, int id) {
    QAction* action = menu->addAction(text);
    action->setObjectName(QLatin1String(name));
    action->setData(id);
    connect(action, &QAction::triggered, this, [this, id] { Command(id); });
  };

  QMenu* events = bar->addMenu(QStringLiteral("&Ereignis"));
  events->setObjectName(QStringLiteral("menuEvent"));
  item(events, "actionNew", QStringLiteral("&Neu"), cmd::kNew);
  item(events, "actionChange", QStringLiteral("&Ändern"), cmd::kChange);
  item(events, "actionDelete", QStringLiteral("&Löschen"), cmd::kDelete);
  events->addSeparator();
  item(events, "actionImport", QStringLiteral("Importieren"), cmd::kImport);
  item(events, "actionExport", QStringLiteral("Exportieren"), cmd::kExport);
  events->addSeparator();
  item(events, "actionPrint", QStringLiteral("Drucken"), cmd::kPrint);
  events->addSeparator();
  item(events, "actionEnd", QStringLiteral("&Ende"), cmd::kEnd);

  QMenu* options = bar->addMenu(QStringLiteral("&Optionen"));
  options->setObjectName(QStringLiteral("menuOptions"));
  item(options, "actionAlarm", QStringLiteral("&Alarmzeit"), cmd::kAlarm);
  // Only an installed program has a launcher for the desktop to start at login.
  if (!launcher_.empty()) {
    autostart_ = options->addAction(QStringLiteral("Beim A&nmelden starten"));
    autostart_->setObjectName(QStringLiteral("actionAutostart"));
    autostart_->setData(cmd::kAutostart);
    autostart_->setCheckable(true);
    connect(autostart_, &QAction::triggered, this, [this] { Command(cmd::kAutostart); });
    // Read as the menu opens, not kept from the start: another tool may have changed the entry.
    connect(options, &QMenu::aboutToShow, this, [this] { ShowAutostartState(); });
  }

  // The help menu sits at the right end of the bar: a menu bar of its own in the bar's corner,
  // which every style places there.
  auto* helpBar = new QMenuBar(bar);
  helpBar->setObjectName(QStringLiteral("helpMenuBar"));
  helpBar->setNativeMenuBar(false);
  QMenu* help = helpBar->addMenu(QStringLiteral("&Hilfe"));
  help->setObjectName(QStringLiteral("menuHelp"));
  item(help, "actionHelp", QStringLiteral("&Hilfe"), cmd::kHelp);
  item(help, "actionAbout", QStringLiteral("&Über"), cmd::kAbout);
  bar->setCornerWidget(helpBar, Qt::TopRightCorner);
}

QAction* TReminderWindow::Action(int id) const {
  for (QAction* action : findChildren<QAction*>()) {
    if (action->data().isValid() && action->data().toInt() == id)
      return action;
  }
  return nullptr;
}

void TReminderWindow::ReadOptions() {
  OptionsRec = TOptionsRecord{};
  if (const std::optional<TOptionsRecord> saved = ReadOptionsFile(state_.WorkDir)) {
    OptionsRec = *saved;
  }
  // Corrected before the scroller takes its ranges from W and H.
  const TOptionsRecord placed = CorrectPlacement(OptionsRec, CurrentScreens(reportsPosition_));
  state_.AlarmDays = placed.AlarmDays;
  X = placed.X;
  Y = placed.Y;
  W = placed.W;
  H = placed.H;
}

void TReminderWindow::CreateScroller() {
  view_ = new AnnouncementView(
      this, [this] { PaintView(); }, [this] { StopSound(); });
  setCentralWidget(view_);
  // Taken from the size of the start and kept: the announcement does not follow the window.
  // Computed without 16-bit wrap-around, which would give a large window no range at all.
  view_->SetRanges((5 * int{W}) / 12, (5 * int{H}) / 12);
}

void TReminderWindow::RefuseParameters() {
  boxes_.Beep(BeepKind::Exclamation);
  boxes_.Show(BoxOwner::None, "Feature not implemented", "Parameter", BoxButtons::Ok);
  exit_.Exit(0);
}

void TReminderWindow::PlayFixedDateMelodies() {
  for (const FixedDate& date : kFixedDates) {
    if (state_.Now.Day == date.day && state_.Now.Month == date.month) {
      for (std::size_t i = 0; i < date.count; ++i)
        sound_->PlayMelody(date.melodies[i]);
      return;
    }
  }
}

void TReminderWindow::PlaceWindow() {
  // Qt places a window by its frame but sizes it by its client area, and learns the frame's
  // margins only once the window is shown: the client gets the whole size for now, and
  // FollowPlacement takes the margins off as soon as they are known.
  if (reportsPosition_)
    move(X, Y);
  resize(W, H);
}

void TReminderWindow::FollowPlacement() {
  if (!isVisible() || windowHandle() == nullptr)
    return;
  const QRect frame = frameGeometry();
  const QRect client = geometry();
  const int marginWidth = frame.width() - client.width();
  const int marginHeight = frame.height() - client.height();
  if (!framed_ && (marginWidth > 0 || marginHeight > 0)) {
    framed_ = true;
    if (RestoredState(windowState())) {
      resize(std::max(W - marginWidth, 1), std::max(H - marginHeight, 1));
      return;
    }
  }
  if (!RestoredState(windowState()))
    return;
  if (reportsPosition_) {
    X = static_cast<std::int16_t>(frame.x());
    Y = static_cast<std::int16_t>(frame.y());
  }
  W = static_cast<std::int16_t>(frame.width());
  H = static_cast<std::int16_t>(frame.height());
}

TOptionsRecord TReminderWindow::Options() const {
  return {state_.AlarmDays, X, Y, W, H};
}

void TReminderWindow::Paint(DrawSurface& surface) {
  if (RefreshOnPaint && !readLimitNotice_->Refresh([this] { announcer_->Refresh(); }))
    return;
  ShowAnnouncement(surface);
}

void TReminderWindow::ShowAnnouncement(DrawSurface& surface) {
  TextLineReader file(io_place::kAnnounceRead, io_place::kAnnounceClose);
  if (!file.Open(JoinPath(state_.WorkDir, kAnnounceFileName))) {
    ThrowIoError(errno, IoCode::ReadError, io_place::kAnnounceOpenRead);
  }
  int y = kStartY;
  surface.SetTextColor(kHeaderColour);

  // Blank rows over the lines of the last drawing, for a paint onto a window that was not erased.
  const std::string blanks(kEraseWidth, ' ');
  while (ShownLines > 0) {
    --ShownLines;
    y += kLineStep;
    surface.TextOut(kEraseX, y, blanks);
  }

  y = kStartY;
  surface.SetTextColor(kHeaderColour);
  const int lowest = view_->VerticalRange() * AnnouncementView::kUnit;
  std::array<char, kLongestLine> line{};
  while (!file.AtEnd() && y <= lowest) {
    if (y > kHeaderBottom)
      surface.SetTextColor(kSentenceColour);
    const std::size_t length = file.ReadLine(line.data(), line.size());
    ++ShownLines;
    y += kLineStep;
    surface.TextOut(kTextX, y, {line.data(), length});
  }
  file.Close();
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
  lastPaint_.start();
  NoteFirstPaint();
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
  sound_->Stop();
  sound_->Close();
  OptionsRec = Options();
  try {
    WriteOptionsFile(state_.WorkDir, OptionsRec);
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
    switch (id) {
      case cmd::kNew:
        RunEditor(EditorMode::New);
        break;
      case cmd::kChange:
        RunEditor(EditorMode::Change);
        break;
      case cmd::kDelete:
        RunEditor(EditorMode::Delete);
        break;
      case cmd::kImport:
        ImportEvents();
        break;
      case cmd::kExport:
        ExportEvents();
        break;
      case cmd::kPrint:
        PrintEventList();
        break;
      case cmd::kEnd:
        close();  // closeEvent asks CanClose and runs Done
        break;
      case cmd::kHelp:
        ExecDialog([this] { return MakeHelpDialog(this); }, boxes_, exit_);
        break;
      case cmd::kAbout:
        ExecDialog([this] { return MakeAboutDialog(this); }, boxes_, exit_);
        break;
      case cmd::kAlarm:
        RunAlarmDialog();
        break;
      case cmd::kAutostart:
        ToggleAutostart();
        break;
      default:
        break;
    }
  } catch (const IoError& error) {
    Fatal(error);
  } catch (const FileTooLarge& refusal) {
    ShowFileTooLarge(boxes_, refusal, CommandCaption(id));
  } catch (const std::bad_alloc&) {
    ShowOutOfMemory(boxes_, CommandCaption(id));
  }
}

void TReminderWindow::RunAlarmDialog() {
  const std::int16_t old = state_.AlarmDays;
  for (;;) {
    // The dialog shows the saved value where there is one, else the value in force.
    OptionsRec.AlarmDays = state_.AlarmDays;
    if (const std::optional<TOptionsRecord> saved = ReadOptionsFile(state_.WorkDir)) {
      OptionsRec = *saved;
    }
    PutDecimal(AlarmText, OptionsRec.AlarmDays);
    if (!ExecDialog([this] { return MakeAlarmDialog(this, AlarmText); }, boxes_, exit_)) {
      return;  // the dialog could not be made and the user chose to go on without it
    }
    // The session's end closed the dialog: the program ends here and saves nothing.
    if (sessionEnding_)
      return;
    const std::string_view text(AlarmText.data(), strnlen(AlarmText.data(), AlarmText.size()));
    if (const std::optional<std::int16_t> value = ParseAlarmText(text)) {
      state_.AlarmDays = *value;
      OptionsRec = Options();
      WriteOptionsFile(state_.WorkDir, OptionsRec);
      break;
    }
  }
  if (state_.AlarmDays == old)
    return;
  StopSound();
  readLimitNotice_->Refresh([this] { announcer_->Refresh(); });
  view_->ScrollTo(0, 0);
  view_->viewport()->repaint();
}

void TReminderWindow::RunEditor(EditorMode mode) {
  TEventEditor editor(boxes_, waitCursor_);
  editor.Setup(mode, state_.WorkDir);
  ExecDialog([&] { return MakeEventEditorDialog(this, editor, boxes_, exit_); }, boxes_, exit_);
  // However the editor ended, EREIGNIS.DAT may be another file now (Setup creates or normalises it
  // even when the user cancels): the whole window is drawn anew from it, so that no sentence of
  // the old file stays beside those of the new.
  view_->viewport()->update();
}

void TReminderWindow::ImportEvents() {
  ImportFileName.clear();
  const std::optional<std::string> chosen = files_.Choose(kOfnFileMustExist);
  if (!chosen)
    return;
  ImportFileName = *chosen;
  if (jb::ImportEvents(state_.WorkDir, ImportFileName, boxes_, waitCursor_)) {
    // Only a repaint rebuilds the announcement from the new file, and a paint of the part the
    // dialog covered alone would show new sentences beside old ones.
    view_->viewport()->update();
  }
}

void TReminderWindow::ExportEvents() {
  for (;;) {
    ExportFileName.clear();
    const std::optional<std::string> chosen = files_.Choose(kOfnNoReadOnlyReturn);
    if (!chosen)
      return;
    ExportFileName = *chosen;
    ExportResult result;
    {
      WaitScope waiting(waitCursor_);
      result = jb::ExportEvents(state_.WorkDir, ExportFileName);
    }
    if (result == ExportResult::Written)
      return;
    // One of the program's own files, left as it was: the user chooses again.
    ShowProgramFileRefusal(boxes_);
  }
}

void TReminderWindow::PrintEventList() {
  bool printed = false;
  {
    WaitScope waiting(waitCursor_);
    printed = jb::PrintEventList(state_.WorkDir, printer_);
  }
  // A printer that is off or away is no reason to end the program.
  if (!printed)
    ShowNoPrinter(boxes_);
}

void TReminderWindow::ToggleAutostart() {
  if (launcher_.empty())
    return;
  const std::string entry = AutostartEntryPath();
  const std::string failure = SetAutostart(entry, launcher_, !AutostartEnabled(entry));
  if (!failure.empty()) {
    boxes_.Beep(BeepKind::Exclamation);
    boxes_.Show(BoxOwner::MainWindow, failure, kAutostartCaption, BoxButtons::Ok);
  }
  ShowAutostartState();
}

void TReminderWindow::ShowAutostartState() {
  if (autostart_ != nullptr)
    autostart_->setChecked(AutostartEnabled(AutostartEntryPath()));
}

void TReminderWindow::StopSound() {
  sound_->Stop();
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
  FollowPlacement();
}

void TReminderWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FollowPlacement();
}

void TReminderWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (QWindow* window = windowHandle(); window != nullptr && !watchingExposes_) {
    watchingExposes_ = true;
    window->installEventFilter(this);
  }
  view_->setFocus();
  FollowPlacement();
}

void TReminderWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange)
    return;
  FollowPlacement();
  if (isMinimized()) {
    returning_ = true;
  } else if (returning_) {
    returning_ = false;
    view_->viewport()->update();
  }
}

// The window system puts the window back on screen (restored from an icon, shown again on its
// desktop, a part another window covered uncovered), and Qt only copies the old picture back:
// yesterday's day would stay until the next resize. Each return is a repaint, and so a refresh, as
// it always was; the dirty view is painted as Qt handles the expose. Window systems send exposes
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
  } else if (!lastPaint_.isValid() || lastPaint_.elapsed() < kFreshPicture.count()) {
    return;  // the first paint is on its way, or the picture is fresh
  }
  view_->viewport()->update();
}

}  // namespace jb
