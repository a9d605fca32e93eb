// The spoken announcement in the window: when the speaker is made, the order with the melodies,
// what stops the speech, the items while no speech server answers, and the setting's file.

#include <QAction>
#include <QSettings>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "shell/AnnouncementView.h"
#include "shell/MenuCommands.h"
#include "shell/SpeechCommands.h"
#include "tests/shell/WindowTestSupport.h"

namespace jb::test {
namespace {

using Log = std::vector<std::string>;

// One log, sound, takes the calls of the melodies and of the speaker alike, so a test can check
// their order against each other. The clock is fixed to Anna's birthday, so there is always
// something to say.
class SpeechWindowTest : public WindowTest {
 protected:
  SpeechWindowTest() {
    clock.readings = {Stamp(2024, 5, 15, 10, 30)};
    WriteFile("EREIGNIS.DAT", EventLine(5, 15, "1970", "Geburtstag", "Anna"));
    speakerState = Speaker::State::Ready;
  }

  // Writes the key that the menu item uses. Call it before the window is made; the settings object
  // writes its file at the latest when it goes out of scope here.
  void SpeakAtStart(bool on) {
    QSettings settings(QString::fromStdString(configDir.File("jahresbote.conf")),
                       QSettings::IniFormat);
    settings.setValue(QStringLiteral("Vorlesen/BeimStart"), on);
  }

  // What came after the window's start: the melodies' calls and the speaker's.
  Log Since(std::size_t mark) const {
    return Log(sound.begin() + static_cast<long>(mark), sound.end());
  }

  // Counts spoken texts only: an entry like "speech stop" does not begin with "say ".
  static long Said(const Log& log) {
    return std::count_if(log.begin(), log.end(),
                         [](const std::string& call) { return call.starts_with("say "); });
  }

  // Longer than the window's look at the melodies, so that a waiting speech had its chance.
  static void LetPollRun() { QTest::qWait(350); }
};

// Making the window must not make the speaker; the first paint does, and a later paint must not
// make a second one.
TEST_F(SpeechWindowTest, TheSpeakerIsMadeAfterTheFirstPaintOnly) {
  auto window = Make();
  EXPECT_EQ(speakersMade, 0);
  ShowAndWait(*window);
  EXPECT_EQ(speakersMade, 1);
  window->View()->viewport()->repaint();
  EXPECT_EQ(speakersMade, 1);
}

TEST_F(SpeechWindowTest, SpeakingAtStartWaitsForTheMelodiesToEnd) {
  SpeakAtStart(true);
  melodiesPlaying = true;
  auto window = Make();
  ShowAndWait(*window);
  const std::size_t shown = sound.size();
  // Long enough for a look at the melodies while they still play, so silence here means that the
  // speech is really waiting.
  LetPollRun();
  EXPECT_EQ(Said(sound), 0);
  melodiesPlaying = false;
  LetPollRun();
  const Log after = Since(shown);
  ASSERT_EQ(Said(after), 1);
  // The speech is the last call in the log and must name the event's person, not just the date.
  EXPECT_NE(after.back().find("Anna"), std::string::npos) << after.back();
}

TEST_F(SpeechWindowTest, OffByDefaultNothingIsSpokenAtStart) {
  auto window = Make();
  ShowAndWait(*window);
  LetPollRun();
  EXPECT_EQ(Said(sound), 0);
  EXPECT_FALSE(window->Action(cmd::kSpeakAtStart)->isChecked());
}

// The speech is still waiting when the key comes, so the key has to cancel it as well as stop what
// can be heard.
TEST_F(SpeechWindowTest, AKeyStopsTheMelodiesAndTheSpeechWaitingForThem) {
  SpeakAtStart(true);
  melodiesPlaying = true;
  auto window = Make();
  ShowAndWait(*window);
  const std::size_t shown = sound.size();
  QTest::keyClick(window->View(), Qt::Key_Space);
  EXPECT_EQ(Since(shown), (Log{"stop", "speech stop"}));
  // The melodies are over after the stop, so a speech still waiting would now be spoken.
  LetPollRun();
  EXPECT_EQ(Said(sound), 0);
}

TEST_F(SpeechWindowTest, CtrlLSilencesTheMelodiesThenSpeaks) {
  melodiesPlaying = true;
  auto window = Make();
  ShowAndWait(*window);
  const std::size_t shown = sound.size();
  QTest::keyClick(window->View(), Qt::Key_L, Qt::ControlModifier);
  // The Ctrl key's own press reaches the view first and stops both; the shortcut then silences
  // and speaks.
  const Log after = Since(shown);
  // Guards the two indexes counted from the end. The calls before them come from the Ctrl key
  // itself and are not checked one by one.
  ASSERT_GE(after.size(), 2u);
  EXPECT_EQ(after[after.size() - 2], "stop");
  EXPECT_TRUE(after.back().starts_with("say ")) << after.back();
  EXPECT_EQ(Said(after), 1);
  EXPECT_FALSE(melodiesPlaying);
}

TEST_F(SpeechWindowTest, AClickStopsTheSpeechAndAMouseMoveDoesNot) {
  auto window = Make();
  ShowAndWait(*window);
  window->Command(cmd::kSpeak);
  // Puts the fake into the state of a running speech, which the command alone need not do.
  speaker->Become(Speaker::State::Speaking);
  const std::size_t speaking = sound.size();
  QWidget* viewport = window->View()->viewport();
  QTest::mouseMove(viewport, QPoint(20, 20));
  QTest::mouseMove(viewport, QPoint(40, 30));
  // The melodies stop as they always did; the speech goes on.
  const Log moved = Since(speaking);
  EXPECT_EQ(std::count(moved.begin(), moved.end(), "speech stop"), 0);
  QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(40, 30));
  // The mark is moved past the calls made by the mouse moves, so only those of the click remain.
  EXPECT_EQ(Since(speaking + moved.size()), (Log{"stop", "speech stop"}));
}

TEST_F(SpeechWindowTest, ClosingStopsTheSpeech) {
  auto window = Make();
  ShowAndWait(*window);
  window->Command(cmd::kSpeak);
  const std::size_t speaking = sound.size();
  window->close();
  const Log after = Since(speaking);
  // Closing may stop the melodies as well, so the stop of the speech is looked for anywhere among
  // the calls.
  EXPECT_NE(std::find(after.begin(), after.end(), "speech stop"), after.end());
}

// The day counts, not the paint: a later hour of 15 May stays silent, one minute past midnight on
// 16 May speaks once, and the next repaint is silent again.
TEST_F(SpeechWindowTest, TheFirstRefreshOfANewDaySpeaksAgain) {
  SpeakAtStart(true);
  auto window = Make();
  ShowAndWait(*window);
  LetPollRun();
  ASSERT_EQ(Said(sound), 1);
  // The same day again: a repaint only.
  clock.readings = {Stamp(2024, 5, 15, 11, 0)};
  window->View()->viewport()->repaint();
  LetPollRun();
  EXPECT_EQ(Said(sound), 1);
  clock.readings = {Stamp(2024, 5, 16, 0, 1)};
  window->View()->viewport()->repaint();
  LetPollRun();
  EXPECT_EQ(Said(sound), 2);
  window->View()->viewport()->repaint();
  LetPollRun();
  EXPECT_EQ(Said(sound), 2);
}

// Each state gets its own window, since the speaker takes the state set before it is made. A
// disabled item gives its reason as the status tip, which is empty once the speaker is ready.
TEST_F(SpeechWindowTest, TheItemsAreOffWithTheirReasonUntilTheSpeakerIsReady) {
  struct Case {
    const char* name;
    Speaker::State state;
    QString problem;
    bool enabled;
    QString tip;
  };
  const QString noVoice = QStringLiteral("Vorlesen nicht möglich: keine deutsche Stimme.");
  const std::vector<Case> cases = {
      {"unavailable", Speaker::State::Unavailable, noVoice, false, noVoice},
      {"starting",
       Speaker::State::Starting,
       {},
       false,
       QStringLiteral("Die Sprachausgabe wird gestartet …")},
      {"ready", Speaker::State::Ready, {}, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    speakerState = c.state;
    speakerProblem = c.problem;
    auto window = Make();
    ShowAndWait(*window);
    for (const int id : {cmd::kSpeak, cmd::kSpeakAtStart}) {
      QAction* action = window->Action(id);
      ASSERT_NE(action, nullptr);
      EXPECT_EQ(action->isEnabled(), c.enabled) << id;
      EXPECT_EQ(action->statusTip(), c.tip) << id;
    }
    const std::size_t before = sound.size();
    // Calls the command directly, past the disabled item, so the command itself must refuse while
    // the speaker is not ready.
    window->Command(cmd::kSpeak);
    EXPECT_EQ(Said(Since(before)), c.enabled ? 1 : 0);
  }
}

TEST_F(SpeechWindowTest, AStartingSpeakerTurnsTheItemsOnWhenReady) {
  speakerState = Speaker::State::Starting;
  auto window = Make();
  ShowAndWait(*window);
  ASSERT_FALSE(window->Action(cmd::kSpeak)->isEnabled());
  // No repaint follows: the change of state alone has to switch the items on and clear the tip.
  speaker->Become(Speaker::State::Ready);
  EXPECT_TRUE(window->Action(cmd::kSpeak)->isEnabled());
  EXPECT_TRUE(window->Action(cmd::kSpeakAtStart)->isEnabled());
  EXPECT_EQ(window->Action(cmd::kSpeak)->statusTip(), QString());
}

TEST_F(SpeechWindowTest, SpeakingAtStartIsTheUsersSettingInItsOwnFile) {
  const std::string conf = configDir.File("jahresbote.conf");
  {
    // This window lives in a block of its own, so that it is gone before the file is read and a
    // second window is made from it.
    auto window = Make();
    ShowAndWait(*window);
    window->Command(cmd::kSpeakAtStart);
    EXPECT_TRUE(window->Action(cmd::kSpeakAtStart)->isChecked());
  }
  EXPECT_TRUE(QSettings(QString::fromStdString(conf), QSettings::IniFormat)
                  .value(QStringLiteral("Vorlesen/BeimStart"))
                  .toBool());
  // Never in the data directory.
  EXPECT_FALSE(Exists("jahresbote.conf"));
  auto window = Make();
  ShowAndWait(*window);
  EXPECT_TRUE(window->Action(cmd::kSpeakAtStart)->isChecked());
  // The same command turns the setting off again; the file must then hold false or nothing, as
  // both read as false.
  window->Command(cmd::kSpeakAtStart);
  EXPECT_FALSE(QSettings(QString::fromStdString(conf), QSettings::IniFormat)
                   .value(QStringLiteral("Vorlesen/BeimStart"))
                   .toBool());
}

TEST_F(SpeechWindowTest, ASettingThatCannotBeWrittenIsSaidAndStaysAsItWas) {
  // A file where the settings' folder should be: no one, root included, can write below it.
  configDir.Write("blocked", "");
  const std::string conf = configDir.File("blocked") + "/jahresbote.conf";
  // The services are built by hand here, so that the path can be replaced before the window takes
  // them over.
  auto services = Services();
  services.settingsPath = QString::fromStdString(conf);
  auto window = std::make_unique<TReminderWindow>(nullptr, QStringLiteral("Jahresbote 1.9"),
                                                  std::move(services));
  ShowAndWait(*window);
  window->Command(cmd::kSpeakAtStart);
  // A checkable item changes its mark when chosen; after the failed write, the mark and the stored
  // state must both be off again.
  EXPECT_FALSE(window->Action(cmd::kSpeakAtStart)->isChecked());
  EXPECT_FALSE(window->Speech().SpeaksAtStart());
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_NE(boxes.boxes[0].text.find(conf), std::string::npos) << boxes.boxes[0].text;
  EXPECT_EQ(boxes.boxes[0].caption, "Beim Start vorlesen");
}

TEST(UserSettingsPathTest, FollowsXdgConfigHomeElseTheHomesConfig) {
  const QByteArray home = qgetenv("HOME");
  const QByteArray config = qgetenv("XDG_CONFIG_HOME");
  struct Case {
    const char* config;  // nullptr: unset
    QString expected;
  };
  // Only an absolute XDG_CONFIG_HOME counts. Unset, empty and relative values all lead to .config
  // below HOME, as the XDG base directory specification asks.
  const std::vector<Case> cases = {
      {"/tmp/cfg", QStringLiteral("/tmp/cfg/jahresbote/jahresbote.conf")},
      {nullptr, QStringLiteral("/home/u/.config/jahresbote/jahresbote.conf")},
      {"", QStringLiteral("/home/u/.config/jahresbote/jahresbote.conf")},
      {"relative/cfg", QStringLiteral("/home/u/.config/jahresbote/jahresbote.conf")},
  };
  qputenv("HOME", "/home/u");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config == nullptr ? "unset" : c.config);
    if (c.config == nullptr) {
      qunsetenv("XDG_CONFIG_HOME");
    } else {
      qputenv("XDG_CONFIG_HOME", c.config);
    }
    EXPECT_EQ(UserSettingsPath(), c.expected);
  }
  qputenv("HOME", home);
  // A null QByteArray means that the variable was not set, which differs from set but empty; this
  // restores it for the tests that follow.
  if (config.isNull()) {
    qunsetenv("XDG_CONFIG_HOME");
  } else {
    qputenv("XDG_CONFIG_HOME", config);
  }
}

}  // namespace
}  // namespace jb::test
