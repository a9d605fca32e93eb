// Commands 104 to 106 from the menu: the import, the export and the print, through a scripted
// file dialog and a recording printer.

#include <unistd.h>

#include <QAction>
#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRect>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/Paths.h"
#include "exchange/ExchangeCommands.h"
#include "shell/AnnouncementView.h"
#include "shell/MenuCommands.h"
#include "tests/fakes/NotRegularFiles.h"
#include "tests/shell/WindowTestSupport.h"

namespace jb::test {
namespace {

// The areas of the paints a widget gets.
class PaintRecorder : public QObject {
 public:
  explicit PaintRecorder(QWidget* widget) : widget_(widget) { widget->installEventFilter(this); }
  ~PaintRecorder() override { widget_->removeEventFilter(this); }
  std::vector<QRect> painted;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == widget_ && event->type() == QEvent::Paint)
      painted.push_back(static_cast<QPaintEvent*>(event)->rect());
    return false;
  }

 private:
  QWidget* widget_;
};

// 15 May 2024 in force; an event on 16 May is announced for tomorrow.
const std::string kOldEvents =
    EventLine(3, 1, "1980", "Jahrestag", "Alt") + EventLine(12, 24, "", "Weihnachten", "Alle");

class ExchangeCommandTest : public WindowTest {
 protected:
  void SetUp() override { WriteFile("EREIGNIS.DAT", kOldEvents); }

  // The window, shown and painted, with nothing recorded yet.
  std::unique_ptr<TReminderWindow> Shown() {
    auto window = Make();
    ShowAndWait(*window);
    sound.clear();
    return window;
  }
};

TEST_F(ExchangeCommandTest, TheImportAddsTheEventsSortedAndTheWholeWindowIsDrawnAnew) {
  WriteFile("liste.txt",
            "\"16.05.1990\";\"Hanna\";\"Geburtstag\"\r\n\"2.1.2000\";\"Neu\";\"Jahrestag\"\r\n");
  files.answers = {PathOf("liste.txt")};
  auto window = Shown();
  ASSERT_EQ(ReadFile("ANSAGE.TXT").find("Hanna"), std::string::npos);
  PaintRecorder paints(window->View()->viewport());

  window->Action(cmd::kImport)->trigger();
  QApplication::processEvents();

  EXPECT_EQ(files.calls, std::vector<FileChoice>{FileChoice::Open});
  const std::string expected = EventLine(1, 2, "2000", "Jahrestag", "Neu") +
                               EventLine(3, 1, "1980", "Jahrestag", "Alt") +
                               EventLine(5, 16, "1990", "Geburtstag", "Hanna") +
                               EventLine(12, 24, "", "Weihnachten", "Alle");
  EXPECT_EQ(ReadFile("EREIGNIS.DAT"), expected);
  EXPECT_EQ(ReadFile("EREIGNIS.TMP"), expected);
  EXPECT_TRUE(boxes.boxes.empty());
  // The new file is announced over the whole window, not only where the dialog lay.
  ASSERT_FALSE(paints.painted.empty());
  EXPECT_EQ(paints.painted.back(), window->View()->viewport()->rect());
  EXPECT_NE(ReadFile("ANSAGE.TXT").find("Hanna"), std::string::npos);
  EXPECT_EQ(sound, std::vector<std::string>{"play 7"});  // tomorrow
  EXPECT_TRUE(wait.depth == 0 && wait.begun > 0);
}

TEST_F(ExchangeCommandTest, AMalformedLineImportsNothingAndShowsOneBox) {
  WriteFile("liste.txt",
            "\"16.05.1990\";\"Hanna\";\"Geburtstag\"\r\n\"32.1.2000\";\"X\";\"Y\"\r\n"
            "\r\n\"1. 2.1955\";\"Z\";\"Z\"\r\n");
  files.answers = {PathOf("liste.txt")};
  auto window = Shown();

  window->Action(cmd::kImport)->trigger();
  QApplication::processEvents();

  EXPECT_EQ(ReadFile("EREIGNIS.DAT"), kOldEvents);
  EXPECT_EQ(ReadFile("EREIGNIS.TMP"), kOldEvents + EventLine(5, 16, "1990", "Geburtstag", "Hanna"));
  EXPECT_EQ(boxes.beeps, std::vector<BeepKind>{BeepKind::Exclamation});
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0], (ScriptedBoxes::Box{BoxOwner::MainWindow, "Fehler im Ascii-Format",
                                                "Konvertierung", BoxButtons::YesNo}));
  EXPECT_EQ(wait.depth, 0);
  EXPECT_TRUE(window->isVisible());
}

TEST_F(ExchangeCommandTest, ACancelledDialogChangesNothing) {
  for (const int id : {cmd::kImport, cmd::kExport}) {
    SCOPED_TRACE(id);
    files.calls.clear();
    auto window = Shown();
    window->Action(id)->trigger();
    QApplication::processEvents();
    EXPECT_EQ(files.calls.size(), 1u);
    EXPECT_EQ(ReadFile("EREIGNIS.DAT"), kOldEvents);
    EXPECT_FALSE(Exists("EREIGNIS.TMP"));
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(sound.empty());
  }
}

// What the dialog offers is whatever the folder holds: a name chosen there may turn out to be no
// file to read, also when it was one as the dialog showed it.
TEST_F(ExchangeCommandTest, TheImportRefusesWhatIsNoRegularFileAndOpensTheDialogAgain) {
  using namespace not_regular;
  const NotRegularFile kinds[] = {kDirectory,     kFifo,          kLinkToDevZero,
                                  kLinkToDevNull, kLinkToDevFull, kLinkToItself};
  // Each kind under a name in the file system's UTF-8, which the box shows in the program's
  // character set.
  auto nameOf = [](int row) {
    return std::string("\xC3\x9C") + "bersicht " + std::to_string(row) + ".txt";
  };
  auto shownNameOf = [](int row) {
    return std::string("\xDC") + "bersicht " + std::to_string(row) + ".txt";
  };
  auto window = Shown();
  int row = 0;
  for (const NotRegularFile& kind : kinds) {
    SCOPED_TRACE(kind.name);
    ++row;
    boxes.beeps.clear();
    boxes.boxes.clear();
    files.calls.clear();
    ASSERT_NO_FATAL_FAILURE(kind.make(PathOf(nameOf(row))));
    files.answers = {PathOf(nameOf(row))};  // and then the dialog is cancelled

    window->Action(cmd::kImport)->trigger();
    QApplication::processEvents();

    EXPECT_EQ(boxes.beeps, std::vector<BeepKind>{BeepKind::Exclamation});
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0],
              (ScriptedBoxes::Box{BoxOwner::MainWindow,
                                  "\x84" + shownNameOf(row) +
                                      "\x93 ist keine gew\xF6hnliche Datei und kann nicht "
                                      "importiert werden.",
                                  "Importieren", BoxButtons::Ok}));
    EXPECT_EQ(files.calls, std::vector<FileChoice>(2, FileChoice::Open));
    EXPECT_EQ(ReadFile("EREIGNIS.DAT"), kOldEvents);
    EXPECT_FALSE(Exists("EREIGNIS.TMP"));
    EXPECT_EQ(wait.depth, 0);
  }
  EXPECT_TRUE(exit.codes.empty());
  EXPECT_TRUE(window->isVisible());

  // After a refusal, the next choice is imported.
  boxes.boxes.clear();
  files.calls.clear();
  WriteFile("liste.txt", "\"16.05.1990\";\"Hanna\";\"Geburtstag\"\r\n");
  files.answers = {PathOf(nameOf(2)), PathOf("liste.txt")};
  window->Action(cmd::kImport)->trigger();
  EXPECT_EQ(files.calls, std::vector<FileChoice>(2, FileChoice::Open));
  EXPECT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(ReadFile("EREIGNIS.DAT"), EventLine(3, 1, "1980", "Jahrestag", "Alt") +
                                          EventLine(5, 16, "1990", "Geburtstag", "Hanna") +
                                          EventLine(12, 24, "", "Weihnachten", "Alle"));
}

TEST_F(ExchangeCommandTest, TheExportWritesEveryEventAndTheImportReadsItBack) {
  WriteFile("alt.txt", "an old export that is overwritten without a question, longer than the new");
  files.answers = {PathOf("alt.txt")};
  auto window = Shown();

  window->Action(cmd::kExport)->trigger();

  EXPECT_EQ(files.calls, std::vector<FileChoice>{FileChoice::Save});
  EXPECT_EQ(ReadFile("alt.txt"),
            "\"01.03.1980\";\"Alt\";\"Jahrestag\"\r\n\"24.12.    \";\"Alle\";\"Weihnachten\"\r\n");
  EXPECT_EQ(ReadFile("EREIGNIS.DAT"), kOldEvents);
  EXPECT_TRUE(boxes.boxes.empty());

  // The year of four blanks is read back as year 0.
  files.answers = {PathOf("alt.txt")};
  window->Action(cmd::kImport)->trigger();
  EXPECT_EQ(ReadFile("EREIGNIS.DAT"), EventLine(3, 1, "1980", "Jahrestag", "Alt") +
                                          EventLine(3, 1, "1980", "Jahrestag", "Alt") +
                                          EventLine(12, 24, "", "Weihnachten", "Alle") +
                                          EventLine(12, 24, "0000", "Weihnachten", "Alle"));
  EXPECT_TRUE(boxes.boxes.empty());
}

// The dialog can start in WorkDir, where ANSAGE.TXT is a *.txt file and where a typed name can
// be any file of the program's.
TEST_F(ExchangeCommandTest, TheExportRefusesTheProgramsOwnFilesAndOpensTheDialogAgain) {
  struct Case {
    const char* name;
    std::string target;
  };
  WriteFile("EREIGNIS.TMP", "scratch");
  WriteFile("OPTIONS.DAT", std::string("\x02\x00\x01\x00\x01\x00\x90\x01\xC8\x00", 10));
  std::filesystem::create_directory(PathOf("ablage"));
  std::filesystem::create_symlink(PathOf("EREIGNIS.DAT"), PathOf("ablage/verweis.txt"));
  std::filesystem::create_symlink("../ANSAGE.TXT", PathOf("ablage/ansage.txt"));
  std::filesystem::create_hard_link(PathOf("EREIGNIS.DAT"), PathOf("ablage/zweitname.txt"));
  const std::vector<Case> cases = {
      {"EREIGNIS.DAT", PathOf("EREIGNIS.DAT")},
      {"a symbolic link to EREIGNIS.DAT", PathOf("ablage/verweis.txt")},
      {"a hard link to EREIGNIS.DAT", PathOf("ablage/zweitname.txt")},
      {"EREIGNIS.DAT by a path through another folder", PathOf("ablage/../EREIGNIS.DAT")},
      {"EREIGNIS.TMP", PathOf("EREIGNIS.TMP")},
      {"OPTIONS.DAT", PathOf("OPTIONS.DAT")},
      {"ANSAGE.TXT", PathOf("ANSAGE.TXT")},
      {"a relative link to ANSAGE.TXT", PathOf("ablage/ansage.txt")},
  };
  auto window = Shown();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.beeps.clear();
    boxes.boxes.clear();
    files.calls.clear();
    std::filesystem::remove(PathOf("ablage/export.txt"));
    const std::vector<std::string> names = {"EREIGNIS.DAT", "EREIGNIS.TMP", "OPTIONS.DAT",
                                            "ANSAGE.TXT"};
    std::vector<std::string> before;
    for (const std::string& name : names)
      before.push_back(ReadFile(name));
    files.answers = {c.target, PathOf("ablage/export.txt")};

    window->Action(cmd::kExport)->trigger();

    for (std::size_t i = 0; i < names.size(); ++i)
      EXPECT_EQ(ReadFile(names[i]), before[i]) << names[i];
    EXPECT_EQ(boxes.beeps, std::vector<BeepKind>{BeepKind::Exclamation});
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0],
              (ScriptedBoxes::Box{BoxOwner::MainWindow, "Diese Datei geh\xF6rt zum Jahresboten",
                                  "Exportieren", BoxButtons::Ok}));
    // The dialog opened again, and the second choice was written.
    EXPECT_EQ(files.calls, std::vector<FileChoice>(2, FileChoice::Save));
    EXPECT_EQ(
        ReadFile("ablage/export.txt"),
        "\"01.03.1980\";\"Alt\";\"Jahrestag\"\r\n\"24.12.    \";\"Alle\";\"Weihnachten\"\r\n");
  }
  EXPECT_TRUE(exit.codes.empty());
}

TEST_F(ExchangeCommandTest, TheRefusalRepeatsUntilTheUserCancels) {
  files.answers = {PathOf("EREIGNIS.DAT"), PathOf("EREIGNIS.DAT")};
  auto window = Shown();
  window->Action(cmd::kExport)->trigger();
  EXPECT_EQ(files.calls.size(), 3u);
  EXPECT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(ReadFile("EREIGNIS.DAT"), kOldEvents);
}

TEST_F(ExchangeCommandTest, ThePrintSendsTheListAsOneJob) {
  auto window = Shown();
  window->Action(cmd::kPrint)->trigger();

  const std::string dashes =
      std::string(10, '-') + "  " + std::string(36, '-') + "  " + std::string(32, '-');
  const std::string expected =
      "Seite 1\r\n" + dashes + "\r\n" + "01.03.1980  " + Padded("Alt", 36) + "  " +
      Padded("Jahrestag", 32) + "\r\n" + "24.12.      " + Padded("Alle", 36) + "  " +
      Padded("Weihnachten", 32) + "\r\n" + "*** Ende der Liste ***\r\n" + "\f\r\n";
  ASSERT_EQ(printer.printed.size(), 1u);
  EXPECT_EQ(printer.printed[0], expected);
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(ReadFile("EREIGNIS.DAT"), kOldEvents);
}

TEST_F(ExchangeCommandTest, WhenNoPrinterCanBeReachedABoxSaysSoAndTheProgramGoesOn) {
  printer.refuse = true;
  auto window = Shown();
  window->Action(cmd::kPrint)->trigger();

  EXPECT_EQ(printer.calls, 1);
  EXPECT_EQ(boxes.beeps, std::vector<BeepKind>{BeepKind::Exclamation});
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0], (ScriptedBoxes::Box{BoxOwner::MainWindow, "Kein Drucker erreichbar",
                                                "Drucken", BoxButtons::Ok}));
  EXPECT_TRUE(exit.codes.empty());
  EXPECT_TRUE(window->isVisible());

  // Once a printer answers again, the next print goes out.
  printer.refuse = false;
  window->Action(cmd::kPrint)->trigger();
  EXPECT_EQ(printer.printed.size(), 1u);
  EXPECT_EQ(boxes.boxes.size(), 1u);
}

TEST_F(ExchangeCommandTest, AFileErrorStopsTheProgramAsEveryCommandDoes) {
  struct Case {
    const char* name;
    int id;
    std::string chosen;
    std::string text;
  };
  std::filesystem::create_directory(PathOf("ordner"));
  const std::vector<Case> cases = {
      {"an import file gone after the dialog", cmd::kImport, PathOf("fehlt.txt"),
       "Runtime error 2 at 0005:0004."},
      {"an export into a folder that does not exist", cmd::kExport, PathOf("fehlt/neu.txt"),
       "Runtime error 3 at 0005:0001."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.boxes.clear();
    exit.codes.clear();
    files.answers = {c.chosen};
    auto window = Shown();
    EXPECT_THROW(window->Command(c.id), ExitCalled);
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_EQ(boxes.boxes.back(), ScriptedBoxes::Fatal(c.text));
    ASSERT_EQ(exit.codes.size(), 1u);
    EXPECT_EQ(exit.codes[0], std::stoi(c.text.substr(14)));
    EXPECT_EQ(ReadFile("EREIGNIS.DAT"), kOldEvents);
  }
}

}  // namespace
}  // namespace jb::test
