// Commands 101 to 103: the event editor in its three modes from the menu, the wait cursor of its
// commit, and the whole window drawn anew once the editor has closed, however it ended.

#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cerrno>
#include <filesystem>
#include <functional>

#include "shell/AnnouncementView.h"
#include "shell/MenuCommands.h"
#include "tests/fakes/DialogChecks.h"
#include "tests/fakes/FailingCalls.h"
#include "tests/fakes/ModalScript.h"
#include "tests/fakes/TypeKeys.h"
#include "tests/shell/WindowTestSupport.h"

namespace jb::test {
namespace {

// 15 May 2024: Frieda's birthday is today, Cora's day tomorrow, Emil's in a month.
const std::string kFrieda = EventLine(5, 15, "1950", "Geburtstag", "Frieda");
const std::string kCora = EventLine(5, 16, "", "Jahrestag", "Cora");
const std::string kEmil = EventLine(6, 15, "1990", "Namenstag", "Emil");

class EditorCommandTest : public WindowTest {
 protected:
  void SetUp() override {
    boxes.onShow = [this](const ScriptedBoxes::Box& box) {
      shownBoxes.push_back(box.caption);
      cursorAtBoxes.push_back(wait.depth);
    };
  }

  // What the window system shows of the announcement, taken without painting.
  QImage OnScreen(TReminderWindow& window) const {
    QWidget* viewport = window.View()->viewport();
    const QImage all = window.screen()->grabWindow(window.winId()).toImage();
    return all.copy(QRect(viewport->mapTo(&window, QPoint(0, 0)), viewport->size()));
  }

  // Runs command id; act answers the editor's dialog, whose caption and mode it records.
  void RunCommand(TReminderWindow& window, int id, std::function<void(QDialog*)> act) {
    const ModalScript<QDialog> answer({[this, act](QDialog* editor) {
      captions.push_back(editor->windowTitle());
      names.push_back(editor->objectName());
      act(editor);
    }});
    window.Action(id)->trigger();
  }

  std::vector<std::string> shownBoxes;
  std::vector<int> cursorAtBoxes;
  std::vector<QString> captions;
  std::vector<QString> names;
};

TEST_F(EditorCommandTest, EachModeFromTheMenuWritesTheFileAndTheWholeWindowShowsIt) {
  struct Case {
    const char* name;
    int command;
    const char* dialog;
    std::function<void(QDialog*)> act;
    std::string file;                   // EREIGNIS.DAT afterwards
    std::vector<std::string> boxes;     // captions of the boxes shown
    std::vector<std::string> melodies;  // of the repaint after the editor closed
    const char* announced;              // a name the new announcement holds
    const char* gone;                   // one it no longer holds (nullptr: none)
  };
  const std::vector<Case> cases = {
      {"new",
       cmd::kNew,
       "EditorNewDialog",
       [](QDialog* d) {
         QTest::keyClicks(Child<QLineEdit>(*d, "dateEdit"), QStringLiteral("16.5."));
         QTest::keyClicks(Child<QLineEdit>(*d, "nameEdit"), QStringLiteral("Cora"));
         QTest::keyClicks(Child<QLineEdit>(*d, "eventEdit"), QStringLiteral("Jahrestag"));
         Child<QPushButton>(*d, "commitButton")->click();
       },
       kFrieda + EventLine(5, 16, "0000", "Jahrestag", "Cora") + kEmil,
       {},
       {"play 4", "play 7"},
       "Cora",
       nullptr},
      {"change",
       cmd::kChange,
       "EditorChangeDialog",
       [](QDialog* d) {
         Retype(Child<QLineEdit>(*d, "nameEdit"), QStringLiteral("Friedrich"));
         QTest::keyClick(Child<QLineEdit>(*d, "nameEdit"), Qt::Key_Return);
       },
       EventLine(5, 15, "1950", "Geburtstag", "Friedrich") + kEmil,
       {},
       {"play 4"},
       "Friedrich",
       "Frieda"},
      {"delete",
       cmd::kDelete,
       "EditorDeleteDialog",
       [](QDialog* d) { Child<QPushButton>(*d, "commitButton")->click(); },
       kEmil,
       {"Satz soll gel\xF6scht werden"},
       {},
       "Guten Morgen",
       "Frieda"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("EREIGNIS.DAT", kFrieda + kEmil);
    auto window = Make();
    ShowAndWait(*window);
    shownBoxes.clear();
    cursorAtBoxes.clear();
    captions.clear();
    names.clear();
    wait = CountingWaitCursor();
    const QImage before = OnScreen(*window);
    sound.clear();

    RunCommand(*window, c.command, c.act);
    EXPECT_EQ(captions, std::vector<QString>{QStringLiteral("Ereignisse")});
    EXPECT_EQ(names, std::vector<QString>{QLatin1String(c.dialog)});
    EXPECT_EQ(shownBoxes, c.boxes);
    EXPECT_EQ(cursorAtBoxes, std::vector<int>(c.boxes.size(), 0)) << "the cursor over a box";
    EXPECT_GE(wait.begun, 1);
    EXPECT_EQ(wait.depth, 0);

    // The repaint after the editor: the announcement of the new file, drawn whole.
    ASSERT_TRUE(QTest::qWaitFor([&] { return OnScreen(*window) != before; }));
    QApplication::processEvents();
    EXPECT_EQ(sound, c.melodies);
    const std::string announcement = ReadFile("ANSAGE.TXT");
    EXPECT_NE(announcement.find(c.announced), std::string::npos) << announcement;
    if (c.gone != nullptr) {
      EXPECT_EQ(announcement.find(c.gone), std::string::npos) << announcement;
    }
    const QImage after = OnScreen(*window);
    EXPECT_EQ(after, window->View()->viewport()->grab().toImage().convertToFormat(after.format()));
    EXPECT_EQ(ReadFile("EREIGNIS.DAT"), c.file);
  }
}

TEST_F(EditorCommandTest, AfterCancelTheWindowIsDrawnAnewFromTheFileSetupRewrote) {
  // Lines ended by a LF alone: the editor brings the file into the regular form as it opens.
  const std::string irregular = kFrieda.substr(0, 80) + "\n" + kCora.substr(0, 80) + "\n";
  WriteFile("EREIGNIS.DAT", irregular);
  auto window = Make();
  ShowAndWait(*window);
  sound.clear();
  RunCommand(*window, cmd::kChange,
             [](QDialog* d) { Child<QPushButton>(*d, "cancelButton")->click(); });
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(wait.begun, 0) << "nothing was committed";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !sound.empty(); }));
  EXPECT_EQ(sound, (std::vector<std::string>{"play 4", "play 7"}));
  EXPECT_EQ(ReadFile("EREIGNIS.DAT"), kFrieda + kCora);
}

// A file saved in UTF-8 that the user does not want converted: no dialog, nothing written.
TEST_F(EditorCommandTest, NoToTheConversionOpensNoEditor) {
  const std::string utf8 = "05 15 1950 Geburtstag" + std::string(22, ' ') + " J\xC3\xBCrgen\n";
  WriteFile("EREIGNIS.DAT", utf8 + kEmil);
  holdDeferred = true;  // the window's own notice of the file stays out of the way
  auto window = Make();
  ShowAndWait(*window);
  boxes.answers = {BoxAnswer::No};
  shownBoxes.clear();
  // Closes any dialog that would open, so that the test ends either way.
  std::vector<QString> opened;
  QTimer closer;
  closer.setInterval(5);
  QObject::connect(&closer, &QTimer::timeout, [&opened] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      opened.push_back(dialog->objectName());
      dialog->reject();
    }
  });
  closer.start();
  emit window->Action(cmd::kChange)->triggered();
  closer.stop();
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(shownBoxes, std::vector<std::string>{"Zeichensatz"});
  EXPECT_EQ(ReadFile("EREIGNIS.DAT"), utf8 + kEmil);
  EXPECT_FALSE(std::filesystem::exists(dir.File("EREIGNIS.UTF8.BAK")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("EREIGNIS.TMP")));
}

TEST_F(EditorCommandTest, AFileSetupCannotReadIsTheFatalStopAndIsNotReplaced) {
  WriteFile("EREIGNIS.DAT", kFrieda);
  auto window = Make();
  ShowAndWait(*window);
  {
    FailingCalls fault(sys::Call::Read, 0, EIO, "EREIGNIS.DAT");
    // The command itself, so that nothing of Qt's menu handling lies between the stop, which
    // throws in a test, and the test.
    EXPECT_THROW(emit window->Action(cmd::kChange)->triggered(), ExitCalled);
  }
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0], ScriptedBoxes::Fatal("Runtime error 100 at 0002:0002."));
  EXPECT_EQ(exit.codes, std::vector<int>{100});
  EXPECT_EQ(ReadFile("EREIGNIS.DAT"), kFrieda);
}

}  // namespace
}  // namespace jb::test
