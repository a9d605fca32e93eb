// Commands 104 to 106 and 108 to 110 from the menu: the import, the export and the print, and the
// exchange with address books and calendars, through a scripted file dialog or the program's own
// answered as a user does, and a recording printer.

#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QEvent>
#include <QFileDialog>
#include <QObject>
#include <QPaintEvent>
#include <QRect>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/Paths.h"
#include "exchange/ExchangeCommands.h"
#include "exchange/ForeignImport.h"
#include "exchange/VCardReader.h"
#include "exchange/ical/CalendarCommands.h"
#include "shell/AnnouncementView.h"
#include "shell/MenuCommands.h"
#include "subscription/ContactsStore.h"
#include "tests/fakes/FileDialogScript.h"
#include "tests/fakes/NotRegularFiles.h"
#include "tests/shell/WindowTestSupport.h"
#include "widgets/QtFileChooser.h"

namespace jb::test {
namespace {

// The areas of the paints a widget gets.
class PaintRecorder : public QObject {
 public:
  // The filter is taken off again by the destructor, which calls the widget, so the widget must
  // outlive the recorder. The tests keep to this by declaring the recorder after the window:
  // locals are destroyed in reverse order.
  explicit PaintRecorder(QWidget* widget) : widget_(widget) { widget->installEventFilter(this); }
  ~PaintRecorder() override { widget_->removeEventFilter(this); }
  std::vector<QRect> painted;

 protected:
  // Returning false lets each event go on to the widget, so it paints just as it does without the
  // recorder.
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
  // The events must be on the disk before a test makes its window, as making it already reads them
  // for the announcement at start-up.
  void SetUp() override { WriteFile("EREIGNIS.DAT", kOldEvents); }

  // The window, shown and painted, with nothing recorded yet.
  std::unique_ptr<TReminderWindow> Shown() {
    // Making the window announces the events and may ask for melodies. They are dropped here, so
    // that a test finds only the sounds of the command it runs. The boxes and the wait cursor's
    // counts are not reset.
    auto window = Make();
    ShowAndWait(*window);
    sound.clear();
    return window;
  }
};

TEST_F(ExchangeCommandTest, TheImportAddsTheEventsSortedAndTheWholeWindowIsDrawnAnew) {
  // The lines stand out of order, and the second date has a day and a month of one digit, so the
  // test covers both the sorting and the short form: 2.1.2000 has to come out as 2 January 2000.
  WriteFile("liste.txt",
            "\"16.05.1990\";\"Hanna\";\"Geburtstag\"\r\n\"2.1.2000\";\"Neu\";\"Jahrestag\"\r\n");
  files.answers = {PathOf("liste.txt")};
  auto window = Shown();
  // Without this check the last search for Hanna could succeed on the announcement made at
  // start-up and prove nothing about the import.
  ASSERT_EQ(ReadFile("ANSAGE.TXT").find("Hanna"), std::string::npos);
  // Installed only after the window has been shown and painted, so what it records comes from the
  // command.
  PaintRecorder paints(window->View()->viewport());

  window->Action(cmd::kImport)->trigger();
  // Qt delivers scheduled repaints through the event loop. Without this call the recorder could
  // still be empty when it is looked at.
  QApplication::processEvents();

  EXPECT_EQ(files.calls, std::vector<FileChoice>{FileChoice::Open});
  EXPECT_EQ(files.formats, std::vector<ExchangeFormat>{ExchangeFormat::Text});
  // The order is by month and day, not by year: 2 January 2000 comes before 1 March 1980, and
  // Hanna's 16 May falls between March and December.
  const std::string expected = EventLine(1, 2, "2000", "Jahrestag", "Neu") +
                               EventLine(3, 1, "1980", "Jahrestag", "Alt") +
                               EventLine(5, 16, "1990", "Geburtstag", "Hanna") +
                               EventLine(12, 24, "", "Weihnachten", "Alle");
  EXPECT_EQ(ReadFile("EREIGNIS.DAT"), expected);
  // A successful import leaves its scratch file behind, with the same sorted content as the events
  // file. Other tests rely on this: where EREIGNIS.TMP is absent, no import got as far as writing.
  EXPECT_EQ(ReadFile("EREIGNIS.TMP"), expected);
  EXPECT_TRUE(boxes.boxes.empty());
  // The new file is announced over the whole window, not only where the dialog lay.
  ASSERT_FALSE(paints.painted.empty());
  EXPECT_EQ(paints.painted.back(), window->View()->viewport()->rect());
  EXPECT_NE(ReadFile("ANSAGE.TXT").find("Hanna"), std::string::npos);
  // Of the four events only Hanna's lies on the day after 15 May, so the new announcement asks for
  // exactly one melody.
  EXPECT_EQ(sound, std::vector<std::string>{"play 7"});  // tomorrow
  // A depth of 0 alone would also hold if the wait cursor had never been shown, so the count of
  // its beginnings is checked as well.
  EXPECT_TRUE(wait.depth == 0 && wait.begun > 0);
}

TEST_F(ExchangeCommandTest, AMalformedLineImportsNothingAndShowsOneBox) {
  // The first line is good and the second has the day 32. The import must therefore fail after it
  // has already taken one record.
  WriteFile("liste.txt",
            "\"16.05.1990\";\"Hanna\";\"Geburtstag\"\r\n\"32.1.2000\";\"X\";\"Y\"\r\n"
            "\r\n\"1. 2.1955\";\"Z\";\"Z\"\r\n");
  files.answers = {PathOf("liste.txt")};
  auto window = Shown();

  window->Action(cmd::kImport)->trigger();
  QApplication::processEvents();

  EXPECT_EQ(ReadFile("EREIGNIS.DAT"), kOldEvents);
  // The scratch file shows how far the import came: the old events, then the record of the first
  // line, still unsorted behind 24 December. The events file is untouched because the import
  // stopped before replacing it.
  EXPECT_EQ(ReadFile("EREIGNIS.TMP"), kOldEvents + EventLine(5, 16, "1990", "Geburtstag", "Hanna"));
  EXPECT_EQ(boxes.beeps, std::vector<BeepKind>{BeepKind::Exclamation});
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0], (ScriptedBoxes::Box{BoxOwner::MainWindow, "Fehler im Ascii-Format",
                                                "Konvertierung", BoxButtons::YesNo}));
  // The wait cursor must be lifted on the way out through an error too, or it would stay over a
  // window that goes on running.
  EXPECT_EQ(wait.depth, 0);
  EXPECT_TRUE(window->isVisible());
}

TEST_F(ExchangeCommandTest, EachCommandAsksForTheFilesOfItsFormatAndACancelChangesNothing) {
  const struct {
    const char* name;
    int id;
    FileChoice choice;
    ExchangeFormat format;
  } cases[] = {
      {"Importieren", cmd::kImport, FileChoice::Open, ExchangeFormat::Text},
      {"Exportieren", cmd::kExport, FileChoice::Save, ExchangeFormat::Text},
      {"Kontakte importieren", cmd::kImportContacts, FileChoice::Open, ExchangeFormat::VCard},
      {"Kalender importieren", cmd::kImportCalendar, FileChoice::Open, ExchangeFormat::ICalendar},
      {"Als Kalender exportieren", cmd::kExportCalendar, FileChoice::Save,
       ExchangeFormat::ICalendar},
  };
  // No answer is ever put into files.answers here, so each dialog is cancelled. The recorded calls
  // and formats pile up in the fixture and are cleared for each row, while the boxes are not: they
  // must stay empty over all five commands.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    files.calls.clear();
    files.formats.clear();
    auto window = Shown();
    // The count runs on from window to window, so a row can only compare it with its own starting
    // value.
    const int begun = wait.begun;
    window->Action(c.id)->trigger();
    QApplication::processEvents();
    EXPECT_EQ(files.calls, std::vector<FileChoice>{c.choice});
    EXPECT_EQ(files.formats, std::vector<ExchangeFormat>{c.format});
    EXPECT_EQ(ReadFile("EREIGNIS.DAT"), kOldEvents);
    EXPECT_FALSE(Exists("EREIGNIS.TMP"));
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(sound.empty());
    EXPECT_EQ(wait.begun, begun);
  }
}

// What the dialog offers is whatever the folder holds: a name chosen there may turn out to be no
// file to read, also when it was one as the dialog showed it.
TEST_F(ExchangeCommandTest, EachImportRefusesWhatIsNoRegularFileAndOpensTheDialogAgain) {
  using namespace not_regular;
  // A plain open and read would not merely fail on some of these. Opening a FIFO for reading
  // blocks until a writer comes, and /dev/zero has no end, so an import that did not look at the
  // kind of file first would hang the test.
  const NotRegularFile kinds[] = {kDirectory,     kFifo,          kLinkToDevZero,
                                  kLinkToDevNull, kLinkToDevFull, kLinkToItself};
  const struct {
    int id;
    ExchangeFormat format;
    const char* extension;
    const char* caption;  // the command's own
  } imports[] = {
      {cmd::kImport, ExchangeFormat::Text, ".txt", "Importieren"},
      {cmd::kImportContacts, ExchangeFormat::VCard, ".vcf", "Kontakte importieren"},
      {cmd::kImportCalendar, ExchangeFormat::ICalendar, ".ics", "Kalender importieren"},
  };
  // Each kind under a name in the file system's UTF-8, which the box shows in the program's
  // character set.
  auto nameOf = [](int row, const char* extension) {
    // The two bytes C3 9C are one letter in UTF-8, DC in Latin-1. They stand in a literal of their
    // own because a hex escape takes every hex digit that follows: written together with
    // "bersicht", the b and the e would become part of it.
    return std::string("\xC3\x9C") + "bersicht " + std::to_string(row) + extension;
  };
  auto shownNameOf = [](int row, const char* extension) {
    return std::string("\xDC") + "bersicht " + std::to_string(row) + extension;
  };
  auto window = Shown();
  int row = 0;
  for (const auto& import : imports) {
    for (const NotRegularFile& kind : kinds) {
      SCOPED_TRACE(std::string(kind.name) + import.extension);
      // The number runs on over both loops, so no two files share a name: 1 to 6 are the .txt
      // files, 7 to 12 the .vcf and 13 to 18 the .ics.
      ++row;
      boxes.beeps.clear();
      boxes.boxes.clear();
      files.calls.clear();
      files.formats.clear();
      const std::string path = PathOf(nameOf(row, import.extension));
      // An ASSERT that fails inside a called function returns only from that function. This
      // wrapper ends the test as well, so that no command runs on a file that was never made.
      ASSERT_NO_FATAL_FAILURE(kind.make(path));
      files.answers = {path};  // and then the dialog is cancelled

      window->Action(import.id)->trigger();
      QApplication::processEvents();

      EXPECT_EQ(boxes.beeps, std::vector<BeepKind>{BeepKind::Exclamation});
      ASSERT_EQ(boxes.boxes.size(), 1u);
      // The name stands between the bytes 84 and 93, the German quotation marks of Windows-1252,
      // and is itself in that character set: the name on the disk has to be converted before it
      // goes into the box.
      EXPECT_EQ(boxes.boxes[0],
                (ScriptedBoxes::Box{BoxOwner::MainWindow,
                                    "\x84" + shownNameOf(row, import.extension) +
                                        "\x93 ist keine gew\xF6hnliche Datei und kann nicht "
                                        "importiert werden.",
                                    import.caption, BoxButtons::Ok}));
      // Two calls: the one that returned the refused file and the one that was cancelled. The
      // second must ask for the same format as the first.
      EXPECT_EQ(files.calls, std::vector<FileChoice>(2, FileChoice::Open));
      EXPECT_EQ(files.formats, std::vector<ExchangeFormat>(2, import.format));
      EXPECT_EQ(ReadFile("EREIGNIS.DAT"), kOldEvents);
      EXPECT_FALSE(Exists("EREIGNIS.TMP"));
      EXPECT_EQ(wait.depth, 0);
    }
  }
  EXPECT_TRUE(exit.codes.empty());
  EXPECT_TRUE(window->isVisible());

  // After a refusal, the next choice is imported.
  boxes.boxes.clear();
  files.calls.clear();
  WriteFile("liste.txt", "\"16.05.1990\";\"Hanna\";\"Geburtstag\"\r\n");
  // Row 2 with .txt is the FIFO made in the first round of the loop above, still in the folder. It
  // is refused with one box, then liste.txt is imported in the same run of the command, which
  // makes two dialogs in all.
  files.answers = {PathOf(nameOf(2, ".txt")), PathOf("liste.txt")};
  window->Action(cmd::kImport)->trigger();
  EXPECT_EQ(files.calls, std::vector<FileChoice>(2, FileChoice::Open));
  EXPECT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(ReadFile("EREIGNIS.DAT"), EventLine(3, 1, "1980", "Jahrestag", "Alt") +
                                          EventLine(5, 16, "1990", "Geburtstag", "Hanna") +
                                          EventLine(12, 24, "", "Weihnachten", "Alle"));
}

TEST_F(ExchangeCommandTest, TheExportWritesEveryEventAndTheImportReadsItBack) {
  // The old text has 73 bytes and the export 67, so six old bytes would be left at the end if the
  // file were written over without being cut.
  WriteFile("alt.txt", "an old export that is overwritten without a question, longer than the new");
  files.answers = {PathOf("alt.txt")};
  auto window = Shown();

  window->Action(cmd::kExport)->trigger();

  EXPECT_EQ(files.calls, std::vector<FileChoice>{FileChoice::Save});
  // The date always fills ten places: an event without a year has four blanks after "24.12.", as
  // many as a year has digits.
  EXPECT_EQ(ReadFile("alt.txt"),
            "\"01.03.1980\";\"Alt\";\"Jahrestag\"\r\n\"24.12.    \";\"Alle\";\"Weihnachten\"\r\n");
  EXPECT_EQ(ReadFile("EREIGNIS.DAT"), kOldEvents);
  EXPECT_TRUE(boxes.boxes.empty());

  // The year of four blanks is read back as year 0.
  files.answers = {PathOf("alt.txt")};
  window->Action(cmd::kImport)->trigger();
  // The text import does not look for records that are already there, so 1 March stands twice.
  // Christmas stands twice as well, but not as equal records: the one read back has the year 0000
  // where the old one has none.
  EXPECT_EQ(ReadFile("EREIGNIS.DAT"), EventLine(3, 1, "1980", "Jahrestag", "Alt") +
                                          EventLine(3, 1, "1980", "Jahrestag", "Alt") +
                                          EventLine(12, 24, "", "Weihnachten", "Alle") +
                                          EventLine(12, 24, "0000", "Weihnachten", "Alle"));
  EXPECT_TRUE(boxes.boxes.empty());
}

// The dialog can start in WorkDir, where ANSAGE.TXT is a *.txt file and where a typed name can
// be any file of the program's.
TEST_F(ExchangeCommandTest, EachExportRefusesTheProgramsOwnFilesAndOpensTheDialogAgain) {
  struct Case {
    const char* name;
    std::string target;
  };
  WriteFile("EREIGNIS.TMP", "scratch");
  // The length is given because the record contains zero bytes: from the bare literal the string
  // would end after its first byte. The numbers are 16-bit with the low byte first, so 90 01 is
  // 0x0190, that is 400.
  WriteFile("OPTIONS.DAT", std::string("\x02\x00\x01\x00\x01\x00\x90\x01\xC8\x00", 10));
  WriteFile("KONTAKTE.DAT", EventLine(5, 16, "1990", "Geburtstag", "Hanna"));
  WriteFile("KONTAKTE.INI", "[Abonnement]\r\n");
  std::filesystem::create_directory(PathOf("ablage"));
  std::filesystem::create_symlink(PathOf("EREIGNIS.DAT"), PathOf("ablage/verweis.txt"));
  // A relative link is resolved from the folder it lies in, so "../ANSAGE.TXT" leads from ablage
  // back to the program's file. The export must follow it from there and not from the current
  // directory.
  std::filesystem::create_symlink("../ANSAGE.TXT", PathOf("ablage/ansage.txt"));
  // A hard link is a second name of the same file, and resolving its path leads nowhere else. Only
  // a comparison of the files themselves, such as by device and inode, shows that it is
  // EREIGNIS.DAT.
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
      {"KONTAKTE.DAT", PathOf("KONTAKTE.DAT")},
      {"KONTAKTE.INI", PathOf("KONTAKTE.INI")},
  };
  const struct {
    int id;
    ExchangeFormat format;
    const char* target;
    const char* caption;  // the command's own
  } exports[] = {
      {cmd::kExport, ExchangeFormat::Text, "ablage/export.txt", "Exportieren"},
      {cmd::kExportCalendar, ExchangeFormat::ICalendar, "ablage/export.ics",
       "Als Kalender exportieren"},
  };
  // The window is made before the contents are noted down in the loop, because its start-up writes
  // ANSAGE.TXT.
  auto window = Shown();
  for (const auto& to : exports) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " by " + to.target);
      boxes.beeps.clear();
      boxes.boxes.clear();
      files.calls.clear();
      files.formats.clear();
      // The export of the round before is removed, so that the file found afterwards proves that
      // this round wrote it.
      std::filesystem::remove(PathOf(to.target));
      const std::vector<std::string> names = {"EREIGNIS.DAT", "EREIGNIS.TMP", "OPTIONS.DAT",
                                              "ANSAGE.TXT",   "KONTAKTE.DAT", "KONTAKTE.INI"};
      std::vector<std::string> before;
      for (const std::string& name : names)
        before.push_back(ReadFile(name));
      // The first choice is the program's own file and must be refused; the second is an ordinary
      // target and must be written by the same run of the command.
      files.answers = {c.target, PathOf(to.target)};

      window->Action(to.id)->trigger();

      for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(ReadFile(names[i]), before[i]) << names[i];
      // The dialog opened again, and the second choice was written.
      EXPECT_EQ(files.calls, std::vector<FileChoice>(2, FileChoice::Save));
      EXPECT_EQ(files.formats, std::vector<ExchangeFormat>(2, to.format));
      const ScriptedBoxes::Box refusal{BoxOwner::MainWindow,
                                       "Diese Datei geh\xF6rt zum Jahresboten", to.caption,
                                       BoxButtons::Ok};
      ASSERT_FALSE(boxes.boxes.empty());
      EXPECT_EQ(boxes.boxes[0], refusal);
      ASSERT_TRUE(Exists(to.target));
      // The text export ends without a box, so the refusal is the only one. The calendar export
      // reports at its end, so its closing box follows the refusal.
      if (to.format == ExchangeFormat::Text) {
        EXPECT_EQ(boxes.beeps, std::vector<BeepKind>{BeepKind::Exclamation});
        EXPECT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(
            ReadFile(to.target),
            "\"01.03.1980\";\"Alt\";\"Jahrestag\"\r\n\"24.12.    \";\"Alle\";\"Weihnachten\"\r\n");
      } else {
        // Then the closing box of the export that was written, with the event of KONTAKTE.DAT
        // after EREIGNIS.DAT's.
        CalendarExportReport report;
        std::int64_t contactsStamp = 0;
        const std::vector<SubscribedEvent> subscribed = SubscribedEvents(Dir(), contactsStamp);
        // The expected text comes from the program's own functions, so this checks what the
        // command hands to them and writes, not the calendar format. CalendarText also fills the
        // report and has to run before the count and the closing box are derived from it: two
        // events of EREIGNIS.DAT and one of KONTAKTE.DAT make 3.
        EXPECT_EQ(ReadFile(to.target), CalendarText(Dir(), report, subscribed, contactsStamp));
        EXPECT_EQ(report.written, 3u);
        // A second recorder takes the closing box for comparison, so that it does not mix with the
        // boxes the command itself has shown.
        ScriptedBoxes closing;
        ShowCalendarExportSummary(closing, report);
        std::vector<ScriptedBoxes::Box> expected{refusal};
        expected.insert(expected.end(), closing.boxes.begin(), closing.boxes.end());
        EXPECT_EQ(boxes.boxes, expected);
        EXPECT_EQ(boxes.beeps.front(), BeepKind::Exclamation);
      }
    }
  }
  EXPECT_TRUE(exit.codes.empty());
}

TEST_F(ExchangeCommandTest, TheRefusalRepeatsUntilTheUserCancels) {
  for (const int id : {cmd::kExport, cmd::kExportCalendar}) {
    SCOPED_TRACE(id);
    boxes.boxes.clear();
    files.calls.clear();
    // Two answers and then none: the dialog opens three times, the third is cancelled, and only
    // the first two bring a box.
    files.answers = {PathOf("EREIGNIS.DAT"), PathOf("EREIGNIS.DAT")};
    auto window = Shown();
    window->Action(id)->trigger();
    EXPECT_EQ(files.calls.size(), 3u);
    EXPECT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(ReadFile("EREIGNIS.DAT"), kOldEvents);
  }
}

TEST_F(ExchangeCommandTest, ThePrintSendsTheListAsOneJob) {
  auto window = Shown();
  window->Action(cmd::kPrint)->trigger();

  // The columns are 10, 36 and 32 characters wide with two blanks between them, 82 in all. A date
  // without a year is filled up to the ten: "24.12." is followed by four blanks of the column and
  // two of the gap.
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

  // One call only: a printer that refuses is not asked again until the user gives the command
  // again.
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
  // One job after two commands: the refused one was neither kept nor sent later. The boxes were
  // not cleared in between, so the count of 1 below shows that the second print brought none.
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
  // The number tells the cases apart: a missing file to import stops with 2, a missing folder to
  // export into with 3. The place differs as well, 0005:0004 for the imports and 0005:0001 for the
  // exports.
  const std::vector<Case> cases = {
      {"an import file gone after the dialog", cmd::kImport, PathOf("fehlt.txt"),
       "Runtime error 2 at 0005:0004."},
      {"an export into a folder that does not exist", cmd::kExport, PathOf("fehlt/neu.txt"),
       "Runtime error 3 at 0005:0001."},
      {"contacts gone after the dialog", cmd::kImportContacts, PathOf("fehlt.vcf"),
       "Runtime error 2 at 0005:0004."},
      {"a calendar gone after the dialog", cmd::kImportCalendar, PathOf("fehlt.ics"),
       "Runtime error 2 at 0005:0004."},
      {"a calendar export into a folder that does not exist", cmd::kExportCalendar,
       PathOf("fehlt/neu.ics"), "Runtime error 3 at 0005:0001."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.boxes.clear();
    exit.codes.clear();
    files.answers = {c.chosen};
    auto window = Shown();
    // The command is called directly and not through its action: the stop arrives here as an
    // exception, and Qt does not support exceptions that pass through its signals and slots.
    EXPECT_THROW(window->Command(c.id), ExitCalled);
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_EQ(boxes.boxes.back(), ScriptedBoxes::Fatal(c.text));
    ASSERT_EQ(exit.codes.size(), 1u);
    // "Runtime error " has 14 characters, so the rest begins with the number, and stoi stops at
    // the blank after it: "2 at 0005:0004." gives 2, which must also be the exit code.
    EXPECT_EQ(exit.codes[0], std::stoi(c.text.substr(14)));
    EXPECT_EQ(ReadFile("EREIGNIS.DAT"), kOldEvents);
  }
}

// --- Through the program's own file dialog ------------------------------------------------------

// Two contacts with their birthdays, the second with letters beyond ASCII, as an address book
// writes them.
const std::string kContacts =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Hanna Schmidt\r\nN:Schmidt;Hanna;;;\r\n"
    "BDAY:1990-05-16\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:J\xC3\xB6rg Wei\xC3\x9F\r\nN:Wei\xC3\x9F;J\xC3\xB6rg;;;\r\n"
    "BDAY:1985-12-03\r\nEND:VCARD\r\n";

// The window with the file dialog the program runs, Qt's own as on the offscreen platform,
// answered as a user answers it.
class ExchangeDialogTest : public ExchangeCommandTest {
 protected:
  // The members exist before this body runs, so home has its path and chooser its address. The old
  // value is copied into a string at once, since the pointer from getenv may not survive the
  // setenv that follows.
  ExchangeDialogTest() {
    // Qt's dialog keeps its history in the user's settings: here in the test's own home.
    if (const char* old = std::getenv("XDG_CONFIG_HOME"))
      oldConfigHome_ = old;
    ::setenv("XDG_CONFIG_HOME", home.File(".config").c_str(), 1);
    realFiles = &chooser;
    // What each box found: the wait cursor is never over one.
    boxes.onShow = [this](const ScriptedBoxes::Box&) { waitAtBoxes.push_back(wait.depth); };
  }
  // An optional keeps a variable that was not set apart from one that was empty, so the
  // environment is left to later tests just as it was found.
  ~ExchangeDialogTest() override {
    if (oldConfigHome_)
      ::setenv("XDG_CONFIG_HOME", oldConfigHome_->c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
  }

  // The window, shown, as the owner of the dialogs.
  std::unique_ptr<TReminderWindow> ShownWithDialogs() {
    // The owner is set after the chooser was built. That works because the chooser gets a function
    // that reads the pointer when it is called, but a dialog opened before this line would have no
    // owner.
    auto window = Shown();
    owner = window.get();
    return window;
  }

  // The dialog's title is the caption of the command's boxes.
  static void ExpectDialog(const SeenDialog& seen, std::string_view title, const char* filter,
                           QFileDialog::AcceptMode mode) {
    // The caption is a view, which need not end with a zero byte, so its length is passed along.
    // It is read as Latin-1, while the filter is UTF-8.
    EXPECT_EQ(seen.title, QString::fromLatin1(title.data(), static_cast<qsizetype>(title.size())));
    EXPECT_EQ(seen.filters, QStringList{QString::fromUtf8(filter)});
    EXPECT_EQ(seen.acceptMode, mode);
  }

  TempDir home;
  QWidget* owner = nullptr;
  // Runs with each path the dialog's own check found readable, before the command opens it.
  std::function<void(const std::string&)> afterReadCheck;
  QtFileChooser chooser{boxes,
                        {.owner = [this] { return owner; },
                         .qtDialog = true,
                         .currentDirectory = [this] { return Dir(); },
                         .homeDirectory = [this] { return home.Path(); },
                         .mayRead =
                             [this](const std::string& path) {
                               // The real check runs first and its answer is kept. The hook may
                               // then replace the file, and the chooser is still told that it was
                               // readable: this stages the moment between the check and the
                               // opening. The hook never runs for a path the check turned down.
                               const bool readable = MayReadExchangeFile(path);
                               if (readable && afterReadCheck)
                                 afterReadCheck(path);
                               return readable;
                             }}};
  std::vector<int> waitAtBoxes;

 private:
  std::optional<std::string> oldConfigHome_;
};

TEST_F(ExchangeDialogTest, ContactsTypedWithoutExtensionAreImportedAndTheWholeWindowIsDrawnAnew) {
  WriteFile("kontakte.vcf", kContacts);
  // A decoy: if the extension were not taken from the filter, the name typed could lead to this
  // file instead of the contacts.
  WriteFile("kontakte.txt", "a text file of the same name");
  auto window = ShownWithDialogs();
  PaintRecorder paints(window->View()->viewport());
  ASSERT_EQ(ReadFile("ANSAGE.TXT").find("Hanna"), std::string::npos);
  // The script has to be in place before the command is triggered, because the dialog opens and
  // closes within that call.
  FileDialogScript script({Type(QStringLiteral("kontakte"))});

  window->Action(cmd::kImportContacts)->trigger();
  QApplication::processEvents();

  ASSERT_EQ(script.seen.size(), 1u);
  ExpectDialog(script.seen[0], kContactsImportCaption, "vCard (*.vcf)", QFileDialog::AcceptOpen);
  EXPECT_EQ(script.seen[0].folder, QString::fromStdString(Dir()));
  EXPECT_EQ(script.unscripted, 0);
  // The birthdays are sorted in among the old events, and the names are converted from UTF-8 to
  // one byte a letter: C3 B6 becomes F6 and C3 9F becomes DF.
  EXPECT_EQ(ReadFile("EREIGNIS.DAT"),
            EventLine(3, 1, "1980", "Jahrestag", "Alt") +
                EventLine(5, 16, "1990", "Geburtstag", "Hanna Schmidt") +
                EventLine(12, 3, "1985", "Geburtstag", "J\xF6rg Wei\xDF") +
                EventLine(12, 24, "", "Weihnachten", "Alle"));
  // The closing box, once the wait cursor is lifted.
  ForeignImportReport report;
  report.birthdays = 2;
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text,
            ForeignImportSummary(ReadVCards(kContacts), report, ForeignSource::Contacts));
  EXPECT_EQ(boxes.boxes[0].caption, kContactsImportCaption);
  EXPECT_EQ(boxes.boxes[0].owner, BoxOwner::MainWindow);
  // One entry of 0 says two things: there was exactly one box, and no wait cursor lay over it.
  EXPECT_EQ(waitAtBoxes, std::vector<int>{0});
  EXPECT_GT(wait.begun, 0);
  EXPECT_EQ(wait.depth, 0);
  // The new file is announced over the whole window, not only where the dialog lay.
  ASSERT_FALSE(paints.painted.empty());
  EXPECT_EQ(paints.painted.back(), window->View()->viewport()->rect());
  EXPECT_NE(ReadFile("ANSAGE.TXT").find("Hanna Schmidt"), std::string::npos);
  EXPECT_TRUE(exit.codes.empty());
}

// The export keeps each record whole in the calendar, and its import gives back exactly the
// records that the events file lacks.
TEST_F(ExchangeDialogTest, ACalendarExportedWithoutExtensionIsImportedBackRecordForRecord) {
  auto window = ShownWithDialogs();
  {
    // The script lives only in this block, so it is gone before the import below sets up its own.
    FileDialogScript script({Type(QStringLiteral("kalender"))});
    window->Action(cmd::kExportCalendar)->trigger();
    ASSERT_EQ(script.seen.size(), 1u);
    ExpectDialog(script.seen[0], kCalendarExportCaption, "iCalendar (*.ics)",
                 QFileDialog::AcceptSave);
    EXPECT_EQ(script.unscripted, 0);
  }
  ASSERT_TRUE(Exists("kalender.ics"));
  CalendarExportReport report;
  const std::string calendar = ReadFile("kalender.ics");
  EXPECT_EQ(calendar, CalendarText(Dir(), report));
  // Searching backwards from position 0 can match only at the very beginning, so this asks whether
  // the text starts with that line.
  EXPECT_EQ(calendar.rfind("BEGIN:VCALENDAR\r\n", 0), 0u);
  EXPECT_EQ(report.written, 2u);
  EXPECT_EQ(ReadFile("EREIGNIS.DAT"), kOldEvents);
  // The closing box, after the wait cursor of the export.
  ScriptedBoxes closing;
  ShowCalendarExportSummary(closing, report);
  EXPECT_EQ(boxes.boxes, closing.boxes);
  ASSERT_EQ(closing.boxes.size(), 1u);
  EXPECT_EQ(closing.boxes[0].caption, kCalendarExportCaption);
  EXPECT_EQ(waitAtBoxes, std::vector<int>{0});
  EXPECT_GT(wait.begun, 0);

  boxes.boxes.clear();
  waitAtBoxes.clear();
  // The events file now holds neither of the two exported records but one the calendar lacks. The
  // import has to add the two and keep the third.
  WriteFile("EREIGNIS.DAT", EventLine(5, 16, "1990", "Geburtstag", "Hanna"));
  WriteFile("kalender.txt", "a text file of the same name");
  PaintRecorder paints(window->View()->viewport());
  {
    FileDialogScript script({Type(QStringLiteral("kalender"))});
    window->Action(cmd::kImportCalendar)->trigger();
    QApplication::processEvents();
    ASSERT_EQ(script.seen.size(), 1u);
    ExpectDialog(script.seen[0], kCalendarImportCaption, "iCalendar (*.ics)",
                 QFileDialog::AcceptOpen);
    EXPECT_EQ(script.seen[0].folder, QString::fromStdString(Dir()));
  }
  // Christmas comes back without a year, as it was exported. Through the text format the same
  // record returns with the year 0000.
  EXPECT_EQ(ReadFile("EREIGNIS.DAT"), EventLine(3, 1, "1980", "Jahrestag", "Alt") +
                                          EventLine(5, 16, "1990", "Geburtstag", "Hanna") +
                                          EventLine(12, 24, "", "Weihnachten", "Alle"));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].caption, kCalendarImportCaption);
  EXPECT_EQ(waitAtBoxes, std::vector<int>{0});
  ASSERT_FALSE(paints.painted.empty());
  EXPECT_EQ(paints.painted.back(), window->View()->viewport()->rect());
  EXPECT_EQ(wait.depth, 0);
  EXPECT_TRUE(exit.codes.empty());
}

// Qt's own dialog lists no FIFO, device or folder to open: a file becomes one only after the
// dialog's check, as another program may make it. The dialog refuses a file it cannot write
// itself, and the export the program's own files after it. Each gets its box, the dialog opens
// again, and nothing is written.
TEST_F(ExchangeDialogTest, TheRefusalsOfTheNewCommandsOpenTheDialogAgain) {
  using namespace not_regular;
  struct Case {
    const char* name;
    int id;
    QString typed;
    const char* file;             // the file the name typed is
    const NotRegularFile* after;  // what it becomes after the dialog's check
    ScriptedBoxes::Box box;
  };
  const auto box = [](std::string text, const char* caption) {
    return ScriptedBoxes::Box{BoxOwner::MainWindow, std::move(text), caption, BoxButtons::Ok};
  };
  const auto notRegular = [&](const std::string& name, const char* caption) {
    return box(
        "\x84" + name + "\x93 ist keine gew\xF6hnliche Datei und kann nicht importiert werden.",
        caption);
  };
  WriteFile("alt.ics", "an old calendar");
  // The file may be read but not written from here on. Should the mode not be set, the row on the
  // read-only calendar would test nothing, so the test ends.
  ASSERT_EQ(::chmod(PathOf("alt.ics").c_str(), 0444), 0);
  const std::vector<Case> cases = {
      {"contacts that became a FIFO", cmd::kImportContacts, QStringLiteral("kontakte"),
       "kontakte.vcf", &kFifo, notRegular("kontakte.vcf", "Kontakte importieren")},
      {"a calendar that became a folder", cmd::kImportCalendar, QStringLiteral("kalender.ics"),
       "kalender.ics", &kDirectory, notRegular("kalender.ics", "Kalender importieren")},
      {"a read-only calendar", cmd::kExportCalendar, QStringLiteral("alt"), "alt.ics", nullptr,
       box(std::string(kReadOnlyText), "Als Kalender exportieren")},
      {"EREIGNIS.DAT typed over the filter", cmd::kExportCalendar, QStringLiteral("EREIGNIS.DAT"),
       "EREIGNIS.DAT", nullptr,
       box("Diese Datei geh\xF6rt zum Jahresboten", "Als Kalender exportieren")},
  };
  auto window = ShownWithDialogs();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.beeps.clear();
    boxes.boxes.clear();
    // Only the two imports change their file. It must first be a regular one, or the dialog would
    // not accept it. Its content does not matter, since it is replaced before the command opens
    // it.
    if (c.after != nullptr) {
      WriteFile(c.file, "BEGIN:VCALENDAR\r\n");
      // The old file is removed first, because neither a FIFO nor a folder can be made under a
      // name that is taken.
      afterReadCheck = [make = c.after->make](const std::string& path) {
        std::filesystem::remove(path);
        make(path);
      };
    }
    // The second step cancels the dialog that opens after the refusal; without it the command
    // would wait for another choice.
    FileDialogScript script({Type(c.typed), CancelDialog()});

    window->Action(c.id)->trigger();
    QApplication::processEvents();
    // The hook belongs to the fixture and would otherwise still be set in the rows that follow.
    afterReadCheck = nullptr;

    EXPECT_EQ(boxes.beeps, std::vector<BeepKind>{BeepKind::Exclamation});
    EXPECT_EQ(boxes.boxes, std::vector<ScriptedBoxes::Box>{c.box});
    ASSERT_EQ(script.seen.size(), 2u);
    // The dialog that opens again must be the same command's, with its own title and filter.
    EXPECT_EQ(script.seen[1].title, script.seen[0].title);
    EXPECT_EQ(script.seen[1].filters, script.seen[0].filters);
    EXPECT_EQ(script.unscripted, 0);
    EXPECT_EQ(ReadFile("EREIGNIS.DAT"), kOldEvents);
    EXPECT_FALSE(Exists("EREIGNIS.TMP"));
    // Checked in each row, though only one of them chooses this file: no refusal may touch a
    // calendar that is already there.
    EXPECT_EQ(ReadFile("alt.ics"), "an old calendar");
    EXPECT_EQ(wait.depth, 0);
  }
  EXPECT_TRUE(exit.codes.empty());
  EXPECT_TRUE(window->isVisible());
}

}  // namespace
}  // namespace jb::test
