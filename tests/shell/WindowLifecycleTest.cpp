// Start-up, OPTIONS.DAT, closing and the end of a session.

#include <QDir>
#include <QEvent>
#include <QMenuBar>
#include <QScreen>
#include <algorithm>
#include <deque>
#include <fstream>
#include <iterator>
#include <string>

#include "shell/AnnouncementView.h"
#include "shell/MenuCommands.h"
#include "shell/TReminderApp.h"
#include "sound/SoundDevice.h"
#include "tests/fakes/ModalScript.h"
#include "tests/fakes/RecordingSoundDevice.h"
#include "tests/shell/WindowTestSupport.h"

namespace jb::test {
namespace {

using Log = std::vector<std::string>;

// AlarmDays 2, position 1,1, size 400 by 200, each as two bytes with the low one first. The
// explicit length is needed because the second byte is zero and would end the string.
const std::string kDefaultOptions = std::string("\x02\x00\x01\x00\x01\x00\x90\x01\xC8\x00", 10);

TEST_F(WindowTest, TheConstructorPlaysTheMelodiesOfFixedDatesAndAnnouncesBeforeShowing) {
  struct Case {
    const char* name;
    int month;
    int day;
    Log melodies;
  };
  // The last two rows are the counterpart: an ordinary day, and the day before a fixed date, must
  // both stay silent.
  const std::vector<Case> cases = {
      {"6 November", 11, 6, {"play 2", "play 1", "play 2"}},
      {"12 February", 2, 12, {"play 2", "play 5", "play 2"}},
      {"21 March", 3, 21, {"play 1"}},
      {"16 December", 12, 16, {"play 0"}},
      {"15 May", 5, 15, {}},
      {"5 November", 11, 5, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sound.clear();
    clock.readings = {Stamp(2024, c.month, c.day, 10, 30)};
    // The file outlives the window of the case before; without the removal its old text could
    // satisfy the search below even if this constructor wrote nothing.
    QFile::remove(QString::fromStdString(PathOf("ANSAGE.TXT")));
    auto window = Make();
    EXPECT_EQ(sound, c.melodies);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Jahresbote 1.9"));
    // The first announcement is written before the window shows.
    EXPECT_NE(ReadFile("ANSAGE.TXT").find("Es ist jetzt 10 Uhr 30."), std::string::npos);
    // No event is stored here, so a melody of a fixed date alone must not count as a pending
    // event, which would make closing ask.
    EXPECT_FALSE(window->Announcement().EventPending);
  }
}

TEST_F(WindowTest, FixedMelodiesComeBeforeTheEventMelodiesAndTheFirstPaintAddsThemAgain) {
  clock.readings = {Stamp(2024, 11, 6, 9, 0)};
  WriteFile("EREIGNIS.DAT", EventLine(11, 6, "1970", "Geburtstag", "Anna"));
  auto window = Make();
  // The first three entries belong to 6 November itself, the last to the birthday stored for that
  // day.
  EXPECT_EQ(sound, (Log{"play 2", "play 1", "play 2", "play 4"}));
  EXPECT_TRUE(window->Announcement().EventPending);
  ShowAndWait(*window);
  // Index 4 is the first entry after the four of the constructor, so it comes from showing the
  // window. The size is only a lower bound because the number of paints is up to the platform.
  ASSERT_GE(sound.size(), 5u);
  EXPECT_EQ(sound[4], "play 4");
}

TEST_F(WindowTest, OptionsAreReadBeforeTheFirstScan) {
  // An event four days ahead: announced with AlarmDays 5 from OPTIONS.DAT, not with the default 2.
  struct Case {
    const char* name;
    std::optional<std::string> options;
    bool announced;
  };
  const std::vector<Case> cases = {
      {"no OPTIONS.DAT", std::nullopt, false},
      {"AlarmDays 5", std::string("\x05\x00\x01\x00\x01\x00\x90\x01\xC8\x00", 10), true},
  };
  // The fixture's clock stands at 15 May, which puts 19 May four days ahead: outside the default
  // 2, within 5. The options must therefore be in place when the constructor scans.
  WriteFile("EREIGNIS.DAT", EventLine(5, 19, "", "Jahrestag", "Berta"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sound.clear();
    QFile::remove(QString::fromStdString(PathOf("OPTIONS.DAT")));
    if (c.options)
      WriteFile("OPTIONS.DAT", *c.options);
    auto window = Make();
    EXPECT_EQ(window->Announcement().EventPending, c.announced);
    EXPECT_EQ(sound == Log{"play 6"}, c.announced);
  }
}

TEST_F(WindowTest, FirstStartAndCloseWriteTheDefaultRecord) {
  auto window = Make();
  ShowAndWait(*window);
  // The stored size is that of the frame with its title bar, not of the client area, hence
  // frameGeometry.
  EXPECT_EQ(window->frameGeometry(), QRect(1, 1, 400, 200));
  EXPECT_TRUE(window->close());
  EXPECT_EQ(ReadFile("OPTIONS.DAT"), kDefaultOptions);
  ASSERT_GE(sound.size(), 2u);
  // Only the tail is compared, since paints may have logged more before it. The order matters: the
  // sound is stopped first and the device closed after that.
  EXPECT_EQ((Log{sound.end() - 2, sound.end()}), (Log{"stop", "close"}));
  EXPECT_TRUE(exit.codes.empty());
}

TEST_F(WindowTest, OptionsFilesOfOtherLengths) {
  struct Case {
    const char* name;
    std::string stored;
    QRect frame;
    std::int16_t alarmDays;
    std::string saved;
  };
  // AlarmDays 5, position 10,20, size 300 (0x012C) by 250 (0x00FA).
  const std::string record("\x05\x00\x0A\x00\x14\x00\x2C\x01\xFA\x00", 10);
  // The short file starts with 7, so a reader that kept the fields it could get would show
  // AlarmDays 7 instead of the default 2. The long file loses its two extra bytes at the save.
  const std::vector<Case> cases = {
      {"12 bytes: the first 10 are used, 10 are written", record + "\xAA\xBB",
       QRect(10, 20, 300, 250), 5, record},
      {"3 bytes: the defaults, no message, replaced at the save", std::string("\x07\x00\x05", 3),
       QRect(1, 1, 400, 200), 2, kDefaultOptions},
      {"empty: the defaults", "", QRect(1, 1, 400, 200), 2, kDefaultOptions},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("OPTIONS.DAT", c.stored);
    auto window = Make();
    EXPECT_EQ(window->Announcement().AlarmDays, c.alarmDays);
    ShowAndWait(*window);
    EXPECT_EQ(window->frameGeometry(), c.frame);
    EXPECT_TRUE(window->close());
    EXPECT_EQ(ReadFile("OPTIONS.DAT"), c.saved);
    EXPECT_TRUE(boxes.boxes.empty());
  }
}

TEST_F(WindowTest, PlacementOutOfReachIsCorrectedBeforeTheScrollerIsMade) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const auto bottomFor = [&](int height) {
    // QRect::bottom() is the last row inside the rectangle, one less than top plus height, hence
    // the + 1. On a screen from 0 to 599 a frame 200 high gets Y 400, so that it ends exactly at
    // the lower edge.
    return static_cast<std::int16_t>(screen.bottom() + 1 - height);
  };
  struct Case {
    const char* name;
    TOptionsRecord stored;
    std::optional<bool> reportsPosition;
    TOptionsRecord expected;
    // The expected scroll range is 5 * height / 12 in whole numbers: 41 for a height of 100 and 83
    // for 200. Were it taken from the stored heights 0 and 2, it would be 0, so these values prove
    // that the size is corrected first.
    int verticalRange;
  };
  // Sizes below 160 by 100 are raised to that minimum, each side for itself: 400 by 2 becomes 400
  // by 100. A position is pulled back to the screen only where the platform reports positions;
  // otherwise -5000, 9000 stays as stored.
  const std::vector<Case> cases = {
      {"no size at all", {2, 1, 1, 0, 0}, std::nullopt, {2, 1, 1, 160, 100}, 41},
      {"off every screen",
       {2, -5000, 9000, 400, 200},
       std::nullopt,
       {2, static_cast<std::int16_t>(screen.left()), bottomFor(200), 400, 200},
       83},
      {"no position on this platform",
       {2, -5000, 9000, 400, 2},
       false,
       {2, -5000, 9000, 400, 100},
       41},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OptionsBytes bytes = OptionsRecordBytes(c.stored);
    WriteFile("OPTIONS.DAT", std::string(bytes.begin(), bytes.end()));
    WindowServices services = Services();
    services.platformReportsPosition = c.reportsPosition;
    // Built directly instead of through Make, because this case needs services with its own
    // platformReportsPosition.
    TReminderWindow window(nullptr, QStringLiteral("Jahresbote 1.9"), std::move(services));
    EXPECT_EQ(window.Options(), c.expected);
    EXPECT_EQ(window.View()->VerticalRange(), c.verticalRange);
    // Where no position is reported the options keep a place off the screen, so there is no frame
    // to compare.
    if (c.reportsPosition.value_or(true)) {
      ShowAndWait(window);
      EXPECT_EQ(window.frameGeometry(),
                QRect(c.expected.X, c.expected.Y, c.expected.W, c.expected.H));
    }
  }
}

TEST_F(WindowTest, AFrameLargerThanTheScreenIsCutToItAndSavedSo) {
  // AlarmDays 2 at 1,1 with a frame of 32767 by 32767 pixels.
  WriteFile("OPTIONS.DAT", std::string("\x02\x00\x01\x00\x01\x00\xff\x7f\xff\x7f", 10));
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const auto i16 = [](int value) { return static_cast<std::int16_t>(value); };
  // A frame too large in both directions takes the place of the available area as well as its
  // size, so 1,1 is given up for the screen's own corner.
  const TOptionsRecord fitted{2, i16(screen.x()), i16(screen.y()), i16(screen.width()),
                              i16(screen.height())};
  auto window = Make();
  EXPECT_EQ(window->Options(), fitted);
  // The range must follow the height after the cut: 32767 would give 13652, far more than the
  // visible frame calls for.
  EXPECT_EQ(window->View()->VerticalRange(), 5 * screen.height() / 12);
  ShowAndWait(*window);
  EXPECT_EQ(window->frameGeometry(), screen);
  // The menu and the first lines of the announcement are on the screen.
  const QMenuBar* bar = window->menuBar();
  EXPECT_TRUE(screen.contains(QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size())));
  const QWidget* viewport = window->View()->viewport();
  EXPECT_TRUE(screen.contains(QRect(viewport->mapToGlobal(QPoint(0, 0)), QSize(400, 100))));
  EXPECT_TRUE(window->close());
  const OptionsBytes saved = OptionsRecordBytes(fitted);
  // The cut size replaces the stored one for good, so the next start reads a frame that already
  // fits.
  EXPECT_EQ(ReadFile("OPTIONS.DAT"), std::string(saved.begin(), saved.end()));
}

TEST_F(WindowTest, TheFrameFollowsMovesAndResizesOnlyInTheRestoredState) {
  auto window = Make();
  ShowAndWait(*window);
  window->move(50, 60);
  // resize sets the client area while the options hold the frame. Adding to the current size keeps
  // the decoration out of the sum: 400 by 200 grows to 500 by 250 whatever the title bar measures.
  window->resize(window->size() + QSize(100, 50));
  QApplication::processEvents();
  const TOptionsRecord restored{2, 50, 60, 500, 250};
  EXPECT_EQ(window->Options(), restored);

  window->showMaximized();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->isMaximized(); }));
  QApplication::processEvents();
  // Guards the next check: if maximizing had left the frame at 500 by 250, unchanged options would
  // prove nothing.
  EXPECT_NE(window->frameGeometry().size(), QSize(500, 250));
  EXPECT_EQ(window->Options(), restored);
  EXPECT_TRUE(window->close());
  const OptionsBytes bytes = OptionsRecordBytes(restored);
  // Closing while maximized saves the restored frame, so the next start does not open with the
  // maximized size as its normal one.
  EXPECT_EQ(ReadFile("OPTIONS.DAT"), std::string(bytes.begin(), bytes.end()));
}

TEST_F(WindowTest, ClosingAsksOnlyAfterAnEventWasAnnounced) {
  struct Case {
    const char* name;
    std::string events;
    std::optional<BoxAnswer> answer;  // none: no question expected
    bool byCommand;
    bool closes;
  };
  // Seen from 15 May, 1 June is 17 days ahead and is not announced, so it raises no question. An
  // event of the day before still counts. Title bar and command 107 appear with both answers, as
  // they must behave alike.
  const std::vector<Case> cases = {
      {"no event: no question", "", std::nullopt, false, true},
      {"no event, command 107", EventLine(6, 1, "", "Jahrestag", "Cora"), std::nullopt, true, true},
      {"event today, No", EventLine(5, 15, "", "Jahrestag", "Cora"), BoxAnswer::No, false, false},
      {"event yesterday, No, command 107", EventLine(5, 14, "", "Jahrestag", "Cora"), BoxAnswer::No,
       true, false},
      {"event yesterday, Yes", EventLine(5, 14, "", "Jahrestag", "Cora"), BoxAnswer::Yes, false,
       true},
      {"event in three days, Yes, command 107", EventLine(5, 18, "1990", "Geburtstag", "Cora"),
       BoxAnswer::Yes, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("EREIGNIS.DAT", c.events);
    // AlarmDays 3, so that three days ahead is announced.
    WriteFile("OPTIONS.DAT", std::string("\x03\x00\x01\x00\x01\x00\x90\x01\xC8\x00", 10));
    auto window = Make();
    ShowAndWait(*window);
    // Removed after the start so that its existence at the end tells whether this close saved
    // anything.
    QFile::remove(QString::fromStdString(PathOf("OPTIONS.DAT")));
    // Whatever the start and the first paint showed is dropped here; the counts below concern
    // closing alone.
    boxes.boxes.clear();
    boxes.beeps.clear();
    if (c.answer)
      boxes.answers = {*c.answer};

    if (c.byCommand) {
      window->Action(cmd::kEnd)->trigger();
    } else {
      window->close();
    }

    if (c.answer) {
      ASSERT_EQ(boxes.boxes.size(), 1u);
      EXPECT_EQ(boxes.beeps, std::vector<BeepKind>{BeepKind::Question});
      EXPECT_EQ(boxes.boxes[0],
                (ScriptedBoxes::Box{BoxOwner::MainWindow, "Wirklich beenden ?",
                                    "Es ist steht ein Ereignis an", BoxButtons::YesNo}));
    } else {
      EXPECT_TRUE(boxes.boxes.empty());
      EXPECT_TRUE(boxes.beeps.empty());
    }
    EXPECT_EQ(window->isVisible(), !c.closes);
    // Saving goes with the actual close: answering No leaves the window open and writes no file.
    EXPECT_EQ(Exists("OPTIONS.DAT"), c.closes);
    EXPECT_TRUE(exit.codes.empty());
  }
}

TEST_F(WindowTest, AnyParameterEndsTheProgramBeforeAnythingIsWrittenOrPlayed) {
  // On 6 November with a birthday today, so that a start that went on would play and write.
  clock.readings = {Stamp(2024, 11, 6, 9, 0)};
  WriteFile("EREIGNIS.DAT", EventLine(11, 6, "1970", "Geburtstag", "Anna"));
  for (int parameters : {1, 3}) {
    SCOPED_TRACE(parameters);
    boxes.boxes.clear();
    boxes.beeps.clear();
    exit.codes.clear();
    // The fake exit throws ExitCalled instead of ending the process, which abandons the
    // constructor at that point and lets the test look at what was done until then.
    EXPECT_THROW(Make(parameters), ExitCalled);
    EXPECT_EQ(exit.codes, std::vector<int>{0});
    EXPECT_EQ(boxes.beeps, std::vector<BeepKind>{BeepKind::Exclamation});
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0], (ScriptedBoxes::Box{BoxOwner::None, "Feature not implemented",
                                                  "Parameter", BoxButtons::Ok}));
    EXPECT_TRUE(sound.empty());
    // EREIGNIS.DAT was put there by the test itself. An ANSAGE.TXT or OPTIONS.DAT beside it would
    // mean that the start had gone on.
    EXPECT_EQ(QDir(QString::fromStdString(Dir())).entryList(QDir::Files),
              QStringList{QStringLiteral("EREIGNIS.DAT")});
  }
}

// What the session manager does when it ends the program, in a message of its own after the
// commit: the application's quit event, sent in the running program. Qt answers it by closing
// every window; true when the run ended.
bool EndSession() {
  // The zero timer fires only once exec is running, as quitting has no effect before that.
  // sendEvent delivers at once, so isAccepted can be read on return; a refused quit ends the loop
  // with code 1, which makes the caller's check fail instead of leaving the test hanging.
  QTimer::singleShot(0, [] {
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    if (!quit.isAccepted())
      QCoreApplication::exit(1);
  });
  return QCoreApplication::exec() == 0;
}

TEST_F(WindowTest, TheEndOfTheSessionAsksOnlyWhereAllowedAndSavesNothing) {
  struct Case {
    const char* name;
    bool event;
    bool interactionAllowed;
    std::optional<BoxAnswer> answer;  // none: no question expected
    bool mayEnd;
  };
  const std::vector<Case> cases = {
      {"no event", false, true, std::nullopt, true},
      {"event, may ask, No", true, true, BoxAnswer::No, false},
      {"event, may ask, Yes", true, true, BoxAnswer::Yes, true},
      {"event, may not ask", true, false, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("EREIGNIS.DAT", c.event ? EventLine(5, 15, "", "Jahrestag", "Dora") : "");
    QFile::remove(QString::fromStdString(PathOf("OPTIONS.DAT")));
    auto window = Make();
    ShowAndWait(*window);
    boxes.boxes.clear();
    if (c.answer)
      boxes.answers = {*c.answer};
    bool interactionAsked = false;
    // The callback stands for asking the session manager whether the user may be questioned. It is
    // to be called only when an event is pending; if it returns false, the end is allowed without
    // a box.
    const bool mayEnd = window->AnswerSessionEnd([&] {
      interactionAsked = true;
      return c.interactionAllowed;
    });
    EXPECT_EQ(mayEnd, c.mayEnd);
    EXPECT_EQ(interactionAsked, c.event);
    EXPECT_EQ(boxes.boxes.size(), c.answer ? 1u : 0u);
    if (!c.mayEnd) {
      // The session manager calls the logout off; the program goes on.
      EXPECT_TRUE(window->isVisible());
      continue;
    }

    // The session manager then ends the program: no second question, nothing saved.
    boxes.boxes.clear();
    boxes.answers.clear();
    // A second question would now be answered No and keep the program running, so a wrong one
    // shows up in EndSession as well as in the list of boxes.
    boxes.defaultAnswer = BoxAnswer::No;
    sound.clear();
    EXPECT_TRUE(EndSession());
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_FALSE(Exists("OPTIONS.DAT"));
    // An ordinary close logs "close" and saves the options; the end of a session does neither.
    EXPECT_EQ(std::find(sound.begin(), sound.end(), "close"), sound.end());
    // The boxes belong to the fixture and outlive this case, so the No must not reach the next
    // one.
    boxes.defaultAnswer = BoxAnswer::Yes;
  }
}

TEST_F(WindowTest, ALogoutCalledOffElsewhereLeavesClosingAsItWas) {
  // The commit allowed the end, but another program refused it: no quit event follows, and a
  // later close by the title bar or by command 107 must still ask and save.
  struct Case {
    const char* name;
    bool interactionAllowed;
    std::deque<BoxAnswer> commitAnswers;
    bool byCommand;
  };
  const std::vector<Case> cases = {
      {"the commit could not ask", false, {}, false},
      {"the commit asked and was answered Yes", true, {BoxAnswer::Yes}, false},
      {"the commit could not ask, then command 107", false, {}, true},
  };
  WriteFile("EREIGNIS.DAT", EventLine(5, 15, "", "Jahrestag", "Dora"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(QString::fromStdString(PathOf("OPTIONS.DAT")));
    auto window = Make();
    ShowAndWait(*window);
    boxes.answers = c.commitAnswers;
    // Allowing the end must not leave a lasting mark on the window. If it did, the closes below
    // would skip the question or the save, as they rightly do when a quit event follows.
    ASSERT_TRUE(window->AnswerSessionEnd([&] { return c.interactionAllowed; }));
    // Lets anything posted during the answer run before the window is closed.
    QApplication::processEvents();

    const auto closeWindow = [&] {
      if (c.byCommand) {
        window->Action(cmd::kEnd)->trigger();
      } else {
        window->close();
      }
    };
    boxes.boxes.clear();
    // No comes first, to show that the question is a real one and still able to stop the close;
    // then Yes on the same window.
    boxes.answers = {BoxAnswer::No};
    closeWindow();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "Wirklich beenden ?");
    EXPECT_TRUE(window->isVisible());

    boxes.answers = {BoxAnswer::Yes};
    closeWindow();
    // The list was not cleared in between, so 2 means one question for each attempt.
    EXPECT_EQ(boxes.boxes.size(), 2u);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(ReadFile("OPTIONS.DAT"), kDefaultOptions);
  }
}

TEST_F(WindowTest, TheEndOfTheSessionWhileTheAlarmDialogIsOpenSavesNothing) {
  WriteFile("EREIGNIS.DAT", EventLine(5, 15, "", "Jahrestag", "Dora"));
  auto window = Make();
  ShowAndWait(*window);
  bool ended = false;
  // Runs while the alarm dialog is open, that is inside the trigger call below, which does not
  // return until the dialog ends. The quit event thus arrives with a modal loop on the stack and
  // has to close the dialog as well as the main window.
  const ModalScript<QDialog> answer({[&](QDialog*) {
    ended = true;
    ASSERT_TRUE(window->AnswerSessionEnd([] { return false; }));
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    if (!quit.isAccepted())
      QCoreApplication::exit(1);
  }});
  QTimer::singleShot(0, window.get(), [&] {
    window->Action(cmd::kAlarm)->trigger();
    if (!ended)
      QCoreApplication::exit(1);  // the dialog ended before the session did
  });
  // Zero shows that neither exit(1) was reached first: the quit was accepted, and the dialog did
  // not end before the script had run.
  EXPECT_EQ(QCoreApplication::exec(), 0);
  EXPECT_TRUE(ended);
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(Exists("OPTIONS.DAT"));
}

// Puts the real PlayerSoundOutput in place of the recorded sound log, on a device whose opening
// fails, so the notice about the missing driver takes its true path to the boxes. The lambda
// refers to the fixture's device, so windows made with it must be gone before the fixture is; as
// locals of the test body they are.
class NoDriverTest : public WindowTest {
 protected:
  NoDriverTest() {
    makeSound = [this](MelodyPlayer::NoDriverNotice notice) {
      return std::make_unique<PlayerSoundOutput>(device, std::move(notice));
    };
  }
  // No driver: the device cannot be opened.
  RecordingSoundDevice device{sound_result::NotAvailable};
};

// This start asks for four melodies, three for 6 November and one for the birthday, yet only the
// first failure is reported. The box has no owner because the main window is still under
// construction.
TEST_F(NoDriverTest, DuringTheStartTheBoxHasNoOwnerAndComesOnce) {
  clock.readings = {Stamp(2024, 11, 6, 9, 0)};
  WriteFile("EREIGNIS.DAT", EventLine(11, 6, "1970", "Geburtstag", "Anna"));
  auto window = Make();
  EXPECT_EQ(boxes.beeps, std::vector<BeepKind>{BeepKind::Exclamation});
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0],
            (ScriptedBoxes::Box{BoxOwner::None, "Kein Sound-Treiber", "-1", BoxButtons::YesNo}));
  ShowAndWait(*window);
  window->View()->viewport()->repaint();
  QApplication::processEvents();
  EXPECT_EQ(boxes.boxes.size(), 1u);
  // A failed opening is remembered: neither the later melodies nor the repaint try the device
  // again.
  EXPECT_EQ(device.opened, 1);
}

TEST_F(NoDriverTest, LaterTheMainWindowOwnsItAndAPaintShowsItOnlyWhenItIsOver) {
  auto window = Make();
  ShowAndWait(*window);
  // Without events on an ordinary day nothing was played, so the device has not been needed and
  // the notice is still to come.
  ASSERT_TRUE(boxes.boxes.empty());
  std::vector<bool> paintingWhenShown;
  boxes.onShow = [&](const ScriptedBoxes::Box&) {
    paintingWhenShown.push_back(window->IsPainting());
  };
  WriteFile("EREIGNIS.DAT", EventLine(5, 15, "", "Jahrestag", "Emil"));
  // repaint paints before it returns, finds the new event and wants its melody. The notice must
  // wait, since a modal box runs an event loop of its own and would do so in the middle of the
  // paint.
  window->View()->viewport()->repaint();
  EXPECT_TRUE(boxes.boxes.empty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.boxes.empty(); }));
  EXPECT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0], (ScriptedBoxes::Box{BoxOwner::MainWindow, "Kein Sound-Treiber", "-1",
                                                BoxButtons::YesNo}));
  EXPECT_EQ(boxes.beeps, std::vector<BeepKind>{BeepKind::Exclamation});
  // A single false: one box, shown from the event loop after the paint had ended.
  EXPECT_EQ(paintingWhenShown, std::vector<bool>{false});
}

// Whether an image format plugin (SVG with Qt Svg, JPEG with libjpeg ...) is loaded in this
// process.
bool ImagePluginLoaded() {
  std::ifstream maps("/proc/self/maps");
  const std::string text{std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>()};
  return text.find("/plugins/imageformats/") != std::string::npos;
}

TEST_F(WindowTest, MakingAndShowingTheWindowLoadsNoImageFormatPlugin) {
  // The first image read with its format left to detection loads them all, a cost of the start
  // that nothing on screen needs: the menu bars' overflow icons and the window icon are read
  // only when drawn, as what they are.
  if (ImagePluginLoaded())
    GTEST_SKIP() << "an earlier test of this process has read an image";
  WriteFile("EREIGNIS.DAT", EventLine(5, 15, "1970", "Geburtstag", "Anna"));
  auto window = Make();
  // Showing is part of the check, as the first paint could load the plugins just as well as the
  // constructor.
  ShowAndWait(*window);
  EXPECT_FALSE(window->windowIcon().isNull());
  EXPECT_FALSE(ImagePluginLoaded());
}

TEST_F(WindowTest, TheApplicationObjectMakesTheMainWindowAndEndsWithCodeZero) {
  // The cast is unchecked and relies on the test program having created its application object as
  // a TReminderApp.
  auto* app = static_cast<TReminderApp*>(QCoreApplication::instance());
  EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("MyProgram"));
  app->InitMainWindow(Services());
  TReminderWindow* window = app->MainWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Jahresbote 1.9"));
  EXPECT_FALSE(window->isVisible());
  // The window is the timer's context, so the call is dropped if the window goes first. No event
  // is stored, so command 107 closes without a question that could hold up Run.
  QTimer::singleShot(50, window, [window] { window->Action(cmd::kEnd)->trigger(); });
  EXPECT_EQ(app->Run(), 0);
  // The application lets go of its window by the end of Run, so the pointer taken above must not
  // be used from here on.
  EXPECT_EQ(app->MainWindow(), nullptr);
  EXPECT_EQ(ReadFile("OPTIONS.DAT"), kDefaultOptions);
}

}  // namespace
}  // namespace jb::test
