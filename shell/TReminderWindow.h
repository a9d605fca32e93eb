#pragma once
// The main window: the announcement of the events near today, the melodies, OPTIONS.DAT, and the
// question before closing while an event is announced. Its menu (MainMenu), the commands
// (ReminderCommands), the drawing of ANSAGE.TXT (AnnouncementPainter) and the frame it saves
// (WindowFrame) are parts of their own.

#include <QFont>
#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "announce/AnnouncementPainter.h"
#include "announce/Announcer.h"
#include "base/MonotonicClock.h"
#include "base/Platform.h"
#include "calendar/Clock.h"
#include "desktop/EventNotifier.h"
#include "desktop/Notifier.h"
#include "options/TOptionsRecord.h"
#include "shell/DeferringBoxes.h"
#include "shell/ReadLimitNotice.h"
#include "shell/ReminderCommands.h"
#include "shell/SoundOutput.h"
#include "shell/SpeechCommands.h"
#include "shell/SubscriptionCommands.h"
#include "shell/Utf8FileNotice.h"
#include "shell/WindowFrame.h"

class QAction;
class QSessionManager;

namespace jb {

class AnnouncementView;
class MainMenu;

// Makes the window's sound; noDriver is to be called when the device cannot be opened.
using SoundFactory = std::function<std::unique_ptr<SoundOutput>(MelodyPlayer::NoDriverNotice)>;

// What the window is given from outside: the platform services and the facts of the start.
struct WindowServices {
  MessageBoxService& boxes;
  Clock& clock;
  ProcessExit& exit;
  // The hourglass of the editor's commit and sort and of the import.
  WaitCursor& waitCursor;
  // The file dialog of the import and the export, and the printer of the event list.
  FileChooser& files;
  Printer& printer;
  SoundFactory makeSound;
  // Command-line parameters the program was started with; any one of them ends it at once.
  int parameterCount = 0;
  // The directory the data files live in; empty: the current directory.
  std::function<std::string()> currentDirectory = {};
  // Runs an action after the current event; empty: a zero timer.
  Deferrer defer = {};
  // Whether the platform lets windows know and choose their position; empty: all but Wayland do.
  std::optional<bool> platformReportsPosition = {};
  // Called before the window first asks for a font, for work on the font system begun elsewhere;
  // empty: nothing to wait for.
  std::function<void()> awaitFonts = {};
  // The installed launcher that the entry for starting at login runs; empty: the one beside the
  // running program (InstalledLauncher). Where it finds none, the menu has no such item.
  std::function<std::string()> findLauncher = {};
  // Makes the desktop notifier of the events of today, given what a click on a notification does;
  // empty, or nullptr made: no notifications.
  std::function<std::unique_ptr<Notifier>(NotificationClicked)> makeNotifier = {};
  // Tells how long ago the window was painted; nullptr: the system's steady clock.
  MonotonicClock* monotonicClock = nullptr;
  // Makes the checks of the address book followed and their schedule, the first time the window
  // needs them (never before its first paint); empty: from the module libjahresbote-kontakte.so,
  // with the system's CA list, Secret Service, clocks and watches (LoadContactsService).
  SubscriptionCommands::ServiceFactory makeContactsService = {};
  // Makes the speaker of the announcement after the first paint; empty: Qt TextToSpeech over
  // speech-dispatcher (MakeQtSpeaker).
  SpeechCommands::SpeakerFactory makeSpeaker = {};
  // The user's jahresbote.conf, which holds "Beim Start vorlesen"; empty: UserSettingsPath().
  QString settingsPath = {};
};

class TReminderWindow : public QMainWindow, private CommandHost {
  Q_OBJECT

 public:
  // Reads OPTIONS.DAT and the clock, plays the melodies of the day and writes the first
  // announcement; the window is not shown yet. Ends the program when it was given parameters.
  TReminderWindow(QWidget* parent, const QString& title, WindowServices services);
  ~TReminderWindow() override;

  // True when the window may close: at once while no event has been announced, otherwise when
  // the user does not answer the question with No.
  bool CanClose();
  // The end of the program's run: silences and closes the sound and saves OPTIONS.DAT. Runs once.
  void Done();
  // The desktop session is ending: true lets it end. Asks CanClose's question only where
  // allowInteraction permits. When the session manager then ends the program, the window closes
  // without asking or saving; a session end called off leaves closing as it was.
  bool AnswerSessionEnd(const std::function<bool()>& allowInteraction);
  // Runs menu command id (see MenuCommands.h).
  void Command(int id);

  // One repaint: rewrites the announcement, then draws it.
  void Paint(DrawSurface& surface);
  // Draws ANSAGE.TXT as it stands, blanking the lines of the previous drawing first.
  void ShowAnnouncement(DrawSurface& surface);

  const AnnounceState& Announcement() const { return state_; }
  // AlarmDays and the outer frame of the last restored state, as OPTIONS.DAT receives them.
  TOptionsRecord Options() const override;
  std::int16_t ShownLineCount() const { return painter_.ShownLineCount(); }
  AnnouncementView* View() const { return view_; }
  SubscriptionCommands& Subscription() const { return *subscription_; }
  SpeechCommands& Speech() const { return *speech_; }
  QAction* Action(int id) const;
  const QFont& AnnouncementFont() const { return TextFont; }
  bool IsPainting() const { return painting_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // CommandHost.
  QWidget* DialogParent() override { return this; }
  void RedrawAnnouncement() override;
  // The checks of the address book cannot be made: 403 and 404 off, saying why.
  void ContactsUnavailable(const std::string& why);
  void RewriteAnnouncement() override;
  bool SessionEnding() const override { return sessionEnding_; }
  void CloseWindow() override { close(); }  // closeEvent asks CanClose and runs Done

  void CreateScroller();
  void RefuseParameters();
  void PaintView();
  void Exposed(bool exposed);
  void StopSound();
  // The speaker's state changed: 111 and 405 on or off, saying why.
  void SpeechStateChanged();
  void NoSoundDriver(std::int16_t voices);
  void CommitSession(QSessionManager& manager);
  [[noreturn]] void Fatal(const IoError& error);

  Deferrer defer_;
  DeferringBoxes boxes_;
  Clock& clock_;
  SteadyClock steadyClock_;
  MonotonicClock& monotonic_;
  ProcessExit& exit_;
  std::unique_ptr<SoundOutput> sound_;
  AnnounceState state_;
  std::unique_ptr<Announcer> announcer_;
  std::unique_ptr<Utf8FileNotice> utf8Notice_;
  std::unique_ptr<ReadLimitNotice> readLimitNotice_;
  std::unique_ptr<Notifier> notifier_;
  std::unique_ptr<EventNotifier> eventNotifier_;  // the announcer's report to notifier_
  AnnouncementView* view_ = nullptr;
  AnnouncementPainter painter_;
  WindowFrame frame_;
  std::unique_ptr<ReminderCommands> commands_;
  std::unique_ptr<SubscriptionCommands> subscription_;
  std::unique_ptr<SpeechCommands> speech_;
  std::unique_ptr<MainMenu> menu_;

  QFont TextFont;
  bool RefreshOnPaint = false;

  bool constructing_ = true;
  bool painting_ = false;
  bool stopped_ = false;  // a fatal stop is on its way: nothing else runs
  bool watchingExposes_ = false;
  bool returning_ = false;  // minimised or hidden: the next return to the screen repaints
  std::optional<MonotonicClock::TimePoint> lastPaint_;
  // The day of the last paint's announcement (year, month, day), for speaking again on a new day.
  std::optional<std::tuple<int, int, int>> paintedDay_;
  bool done_ = false;
  bool sessionMayEnd_ = false;  // the answer to the last session end
  bool sessionEnding_ = false;  // the session manager is ending the program
};

}  // namespace jb
