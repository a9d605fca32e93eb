// Files far beyond any real event file, made sparse so that they cost no disk: the announcement
// leaves them unread and says so once, after a paint; the editor, the import, the export and the
// print refuse them with a box and change nothing. Memory that runs out in a command or a refresh
// is a box as well, and the program goes on.

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "shell/AnnouncementView.h"
#include "shell/MenuCommands.h"
#include "tests/fakes/ModalScript.h"
#include "tests/fakes/SparseFile.h"
#include "tests/shell/WindowTestSupport.h"

namespace jb::test {
namespace {

// 15 May 2024, 10:30: Frieda's birthday is today.
const std::string kFrieda = EventLine(5, 15, "1950", "Geburtstag", "Frieda");
// With no event to announce, this is the whole of ANSAGE.TXT; a refused file must therefore leave
// exactly these bytes.
const std::string kHeader =
    "Guten Morgen, heute ist Mittwoch, der 15te Mai 2024.\r\nEs ist jetzt 10 Uhr 30.\r\n\r\n";
// Every reader of the text ends the file at the Ctrl-Z: the zeros of the hole behind it count for
// the size alone.
const std::string kHead = kFrieda + "\x1A";

// Box texts are compared byte for byte in a single-byte encoding, where \xE4 is the a with umlaut;
// typed as a UTF-8 letter it would be two bytes and no longer match.
const std::string kOutOfMemory =
    "Der Arbeitsspeicher reichte nicht aus. Es wurde nichts ge\xE4ndert.";

// The size is given in whole megabytes, rounded up by the caller's number: one byte beyond 256 MB
// is expected as 257, so that the text never says that 256 is more than 256.
std::string Refusal(const std::string& subject, int megabytes) {
  return subject + " ist " + std::to_string(megabytes) +
         " MB gro\xDF; Jahresbote liest Ereignisdateien bis 256 MB. Es wurde nichts ge\xE4ndert.";
}

// Deferred actions wait in a list here until a test runs them, and boxes are recorded instead of
// shown. That lets a test tell a box raised inside a paint from one put off until after it.
class ReadLimitTest : public WindowTest {
 protected:
  // Must be set before a window is made, since the first paint may already defer a box.
  ReadLimitTest() { holdDeferred = true; }

  void RunDeferred() {
    std::vector<std::function<void()>> due;
    // Swapped out before the loop, because an action may defer another one and so grow the list
    // while it is being walked. Such a newcomer stays in the list for the next call.
    due.swap(deferred);
    for (auto& action : due)
      action();
  }
  // Comparing the list of captions as a whole checks number and order at once, and a failure
  // prints each box that came.
  std::vector<std::string> Captions() const {
    std::vector<std::string> captions;
    for (const ScriptedBoxes::Box& box : boxes.boxes)
      captions.push_back(box.caption);
    return captions;
  }
  // Checks that exactly one box came, with an OK button and one warning beep, and that it was not
  // marked fatal. The owner is the main window unless the box rises while the editor is open.
  void ExpectOneBox(const std::string& caption, const std::string& text,
                    BoxOwner owner = BoxOwner::MainWindow) const {
    // Comes first because the lines below index the first box. A failed ASSERT leaves this helper
    // only; the calling test goes on.
    ASSERT_EQ(Captions(), std::vector<std::string>{caption});
    EXPECT_EQ(boxes.boxes[0].text, text);
    EXPECT_EQ(boxes.boxes[0].buttons, BoxButtons::Ok);
    EXPECT_EQ(boxes.boxes[0].owner, owner);
    EXPECT_FALSE(boxes.boxes[0].fatal);
    EXPECT_EQ(boxes.beeps, std::vector<BeepKind>{BeepKind::Exclamation});
  }
  // The window on screen with its first paint and its boxes behind it.
  std::unique_ptr<TReminderWindow> Shown() {
    // Running the deferred actions here brings out the box about an unread file at once. Tests
    // reset the recorded boxes afterwards, so that only those of their command are counted.
    auto window = Make();
    ShowAndWait(*window);
    RunDeferred();
    return window;
  }
};

// The bound itself is still allowed: 256 MB is read, one byte more is not. The third size, 40 *
// 1024 = 40960 MB, also lies beyond what 32 bits can count in bytes.
TEST_F(ReadLimitTest, TheAnnouncementLeavesAFileBeyondTheBoundUnreadAndSaysSoOnce) {
  const struct {
    const char* name;
    std::int64_t size;
    int megabytes;  // 0: read as any file
  } cases[] = {
      {"at the bound", kFileBound, 0},
      {"one byte beyond", kFileBound + 1, 257},
      {"40 GiB", kFortyGigabytes, 40960},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The recorders belong to the fixture and outlive a case; without the reset, the box of one
    // size would be counted for the next.
    boxes = ScriptedBoxes();
    sound.clear();
    WriteSparse(PathOf("EREIGNIS.DAT"), kHead, c.size);

    auto window = Make();
    ShowAndWait(*window);
    EXPECT_TRUE(boxes.boxes.empty()) << "not before the window is on screen, nor inside a paint";
    RunDeferred();
    // Each further paint gets its chance to defer another box; the check for a single box below
    // would then fail.
    for (int i = 0; i < 3; ++i) {
      window->View()->viewport()->repaint();
      RunDeferred();
    }

    EXPECT_EQ(SizeOf(PathOf("EREIGNIS.DAT")), c.size);
    EXPECT_EQ(HeadOf(PathOf("EREIGNIS.DAT"), kHead.size()), kHead);
    if (c.megabytes == 0) {
      // Frieda was born in 1950, so in 2024 the text must say 2024 - 1950 = 74.
      EXPECT_EQ(ReadFile("ANSAGE.TXT"), kHeader + "Frieda hat heute 74sten Geburtstag.\r\n\r\n");
      EXPECT_TRUE(boxes.boxes.empty());
      EXPECT_TRUE(window->Announcement().EventPending);
      continue;
    }
    EXPECT_EQ(ReadFile("ANSAGE.TXT"), kHeader);
    EXPECT_FALSE(window->Announcement().EventPending);
    // An event that was not read must not play its melody either.
    EXPECT_EQ(sound, std::vector<std::string>{});
    ExpectOneBox("Ereignisse", "EREIGNIS.DAT ist " + std::to_string(c.megabytes) +
                                   " MB gro\xDF; Jahresbote liest Ereignisdateien bis 256 MB. Die "
                                   "Ansage nennt keine Ereignisse daraus.");
  }
}

// One event in each format of an import.
const std::string kHannaText = "\"16.05.1990\";\"Hanna\";\"Geburtstag\"\r\n";
const std::string kHannaVCard =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Hanna\r\nBDAY:1990-05-16\r\nEND:VCARD\r\n";
const std::string kHannaCalendar =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Test//DE\r\nBEGIN:VEVENT\r\n"
    "UID:hanna@test\r\nDTSTAMP:20240101T000000Z\r\nDTSTART;VALUE=DATE:19900516\r\n"
    "RRULE:FREQ=YEARLY\r\nSUMMARY:Hanna: Geburtstag\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

// Here EREIGNIS.DAT is the file that is too large, while the files to import are small and valid.
// The refusal can thus come from the event file alone, for reading commands as well as writing
// ones.
TEST_F(ReadLimitTest, EachCommandRefusesAFileBeyondTheBoundAndWritesNothing) {
  const std::string target = PathOf("liste.txt");
  const struct {
    const char* name;
    int command;
    const char* caption;
    bool targetExists;  // of the export
    // Null where the case names no file of its own; the file dialog's answer is then liste.txt,
    // which would show up in the checks if something were written.
    const char* chosen;
  } cases[] = {
      {"new", cmd::kNew, "Ereignisse", false, nullptr},
      {"change", cmd::kChange, "Ereignisse", false, nullptr},
      {"delete", cmd::kDelete, "Ereignisse", false, nullptr},
      {"import", cmd::kImport, "Importieren", false, "import.txt"},
      {"export to a new file", cmd::kExport, "Exportieren", false, "liste.txt"},
      {"export over a file", cmd::kExport, "Exportieren", true, "liste.txt"},
      {"print", cmd::kPrint, "Drucken", false, nullptr},
      {"contacts' import", cmd::kImportContacts, "Kontakte importieren", false, "import.vcf"},
      {"calendar's import", cmd::kImportCalendar, "Kalender importieren", false, "import.ics"},
      {"calendar's export over a file", cmd::kExportCalendar, "Als Kalender exportieren", true,
       "liste.txt"},
  };
  WriteFile("import.txt", kHannaText);
  WriteFile("import.vcf", kHannaVCard);
  WriteFile("import.ics", kHannaCalendar);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one directory, so an old export left by an earlier case must go before the
    // check that no new file appeared.
    std::filesystem::remove(target);
    if (c.targetExists)
      WriteFile("liste.txt", "an old export");
    WriteSparse(PathOf("EREIGNIS.DAT"), kHead, kFileBound + 1);
    auto window = Shown();
    // Drops the announcement's own box about the same file, which would otherwise be counted as a
    // second one.
    boxes = ScriptedBoxes();
    files.answers = {PathOf(c.chosen != nullptr ? c.chosen : "liste.txt")};
    DialogScript dialogs({});  // a dialog of the editor would be cancelled and counted

    window->Action(c.command)->trigger();
    QApplication::processEvents();

    ExpectOneBox(c.caption, Refusal("EREIGNIS.DAT", 257));
    // The refusal has to come before the editor opens, so no dialog may have asked for an answer.
    EXPECT_EQ(dialogs.unscripted, 0);
    EXPECT_EQ(SizeOf(PathOf("EREIGNIS.DAT")), kFileBound + 1);
    EXPECT_EQ(HeadOf(PathOf("EREIGNIS.DAT"), kHead.size()), kHead);
    EXPECT_FALSE(Exists("EREIGNIS.TMP"));
    // An export must not even empty or create its target before it knows that the events can be
    // read.
    EXPECT_EQ(Exists("liste.txt"), c.targetExists);
    if (c.targetExists) {
      EXPECT_EQ(ReadFile("liste.txt"), "an old export");
    }
    EXPECT_EQ(printer.calls, 0);
    // A refusal leaves the command early; the wait it may have begun must be ended on that path
    // too.
    EXPECT_EQ(wait.depth, 0);
    EXPECT_TRUE(exit.codes.empty());
    EXPECT_TRUE(window->isVisible());
  }
}

// 256 MiB of which only the first line counts: read whole as ever, and cut at the Ctrl-Z.
TEST_F(ReadLimitTest, EachCommandStillReadsAFileAtTheBound) {
  const std::string hanna = "\"16.05.1990\";\"Hanna\";\"Geburtstag\"\r\n";
  const struct {
    const char* name;
    int command;
    const char* sparse;  // the file at the bound
    std::string events;  // EREIGNIS.DAT afterwards; empty: as it was
  } cases[] = {
      {"change, cancelled", cmd::kChange, "EREIGNIS.DAT", kFrieda},
      {"import", cmd::kImport, "EREIGNIS.DAT",
       kFrieda + EventLine(5, 16, "1990", "Geburtstag", "Hanna")},
      {"import of a file at the bound", cmd::kImport, "import.txt",
       kFrieda + EventLine(5, 16, "1990", "Geburtstag", "Hanna")},
      {"export", cmd::kExport, "EREIGNIS.DAT", ""},
      {"print", cmd::kPrint, "EREIGNIS.DAT", ""},
  };
  // Both files are first written small, then the one named by the case is replaced by its sparse
  // form. With import.txt at the bound, EREIGNIS.DAT stays small, and the other way round.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(PathOf("liste.txt"));
    WriteFile("EREIGNIS.DAT", kFrieda);
    WriteFile("import.txt", hanna);
    WriteSparse(PathOf(c.sparse),
                std::string_view(c.sparse) == "import.txt" ? hanna + "\x1A" : kHead, kFileBound);
    auto window = Shown();
    boxes = ScriptedBoxes();
    // A fresh recorder for each case keeps the count of printed texts at one for the print.
    printer = RecordingPrinter();
    files.answers = {PathOf(c.command == cmd::kImport ? "import.txt" : "liste.txt")};
    DialogScript dialogs({});  // the editor's dialog is cancelled

    window->Action(c.command)->trigger();
    QApplication::processEvents();

    if (c.command == cmd::kChange) {
      // What follows the Ctrl-Z would be cut when the editor brings the file into fixed columns:
      // the file is kept whole beside it first, and the user is told so.
      ASSERT_EQ(Captions(), std::vector<std::string>{"Ereignisse"});
      EXPECT_NE(boxes.boxes[0].text.find("EREIGNIS.BAK"), std::string::npos);
      EXPECT_EQ(SizeOf(PathOf("EREIGNIS.BAK")), kFileBound);
      // Removed so that the copy cannot be found by the cases that follow.
      std::filesystem::remove(PathOf("EREIGNIS.BAK"));
    } else {
      EXPECT_TRUE(boxes.boxes.empty());
    }
    EXPECT_TRUE(exit.codes.empty());
    // The cancelled change expects Frieda's line alone, without the Ctrl-Z: opening the editor has
    // already rewritten the file. An import adds Hanna's line of 16 May behind Frieda's of 15 May.
    if (!c.events.empty()) {
      EXPECT_EQ(ReadFile("EREIGNIS.DAT"), c.events);
    }
    if (c.command == cmd::kExport) {
      EXPECT_EQ(ReadFile("liste.txt"), "\"15.05.1950\";\"Frieda\";\"Geburtstag\"\r\n");
    }
    if (c.command == cmd::kPrint) {
      ASSERT_EQ(printer.printed.size(), 1u);
      EXPECT_NE(printer.printed[0].find("Frieda"), std::string::npos);
    }
  }
}

// The reverse of the refusals above: the events are small and the chosen file is too large. The
// box therefore speaks of the import file, not of EREIGNIS.DAT.
TEST_F(ReadLimitTest, EachImportRefusesAnImportFileBeyondTheBound) {
  const struct {
    int command;
    const char* name;
    const std::string& head;
    const char* caption;
  } cases[] = {
      {cmd::kImport, "import.txt", kHannaText, "Importieren"},
      {cmd::kImportContacts, "import.vcf", kHannaVCard, "Kontakte importieren"},
      {cmd::kImportCalendar, "import.ics", kHannaCalendar, "Kalender importieren"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("EREIGNIS.DAT", kFrieda);
    WriteSparse(PathOf(c.name), c.head + "\x1A", kFileBound + 1);
    auto window = Shown();
    boxes = ScriptedBoxes();
    files.answers = {PathOf(c.name)};

    window->Action(c.command)->trigger();

    ExpectOneBox(c.caption, Refusal("Die Importdatei", 257));
    EXPECT_EQ(ReadFile("EREIGNIS.DAT"), kFrieda);
    EXPECT_FALSE(Exists("EREIGNIS.TMP"));
    EXPECT_EQ(wait.depth, 0);
    EXPECT_TRUE(exit.codes.empty());
  }
}

// The editor has read the file; by the commit, another program has made it huge.
TEST_F(ReadLimitTest, AFileThatGrewBeyondTheBoundWhileTheEditorWasOpenEndsItWithABox) {
  WriteFile("EREIGNIS.DAT", kFrieda);
  auto window = Shown();
  boxes = ScriptedBoxes();
  bool closed = false;
  // The script is set up before the command is triggered, because the trigger returns only once
  // the modal editor has closed. It acts from inside the editor's own event loop.
  const ModalScript<QDialog> script({[&](QDialog* editor) {
    // Written after the editor has read its events and before the commit, so that only a check of
    // the size at the commit can notice it.
    WriteSparse(PathOf("EREIGNIS.DAT"), kHead, kFileBound + 1);
    editor->findChild<QPushButton*>(QStringLiteral("commitButton"))->click();
    closed = !editor->isVisible();
    // If the commit leaves the editor open, it is closed here; otherwise the modal loop would go
    // on and the test would hang instead of failing.
    if (!closed)
      editor->reject();
  }});

  window->Action(cmd::kDelete)->trigger();

  EXPECT_TRUE(closed);
  ExpectOneBox("Ereignisse", Refusal("EREIGNIS.DAT", 257), BoxOwner::Focus);
  EXPECT_EQ(SizeOf(PathOf("EREIGNIS.DAT")), kFileBound + 1);
  EXPECT_EQ(HeadOf(PathOf("EREIGNIS.DAT"), kHead.size()), kHead);
  EXPECT_EQ(wait.depth, 0);
  EXPECT_TRUE(exit.codes.empty());
  EXPECT_TRUE(window->isVisible());
}

TEST_F(ReadLimitTest, MemoryThatRunsOutInACommandIsABoxAndChangesNothing) {
  const struct {
    const char* name;
    int command;
    const char* caption;
  } cases[] = {
      {"import", cmd::kImport, "Importieren"},
      {"export", cmd::kExport, "Exportieren"},
      {"print", cmd::kPrint, "Drucken"},
      {"contacts' import", cmd::kImportContacts, "Kontakte importieren"},
      {"calendar's import", cmd::kImportCalendar, "Kalender importieren"},
      {"calendar's export", cmd::kExportCalendar, "Als Kalender exportieren"},
  };
  WriteFile("EREIGNIS.DAT", kFrieda);
  auto window = Shown();
  // Takes arguments of any number and type, so the one lambda fits the file dialog's hook and the
  // printer's hook alike.
  const auto runOut = [](auto&&...) { throw std::bad_alloc(); };
  files.onChoose = runOut;
  printer.onPrint = runOut;
  // One window serves all the cases, unlike in the tests above: each command has to work its way
  // to the hook again after the previous one ran out of memory.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boxes = ScriptedBoxes();
    files.answers = {PathOf("liste.txt")};

    window->Action(c.command)->trigger();

    ExpectOneBox(c.caption, kOutOfMemory);
    EXPECT_EQ(ReadFile("EREIGNIS.DAT"), kFrieda);
    EXPECT_FALSE(Exists("EREIGNIS.TMP"));
    EXPECT_EQ(wait.depth, 0);
    EXPECT_TRUE(exit.codes.empty());
    EXPECT_TRUE(window->isVisible());
  }
}

TEST_F(ReadLimitTest, MemoryThatRunsOutInTheEditorEndsItWithABoxAndChangesNothing) {
  WriteFile("EREIGNIS.DAT", kFrieda);
  auto window = Shown();
  boxes = ScriptedBoxes();
  // The commit of the delete asks its question; memory runs out while the box is up.
  boxes.onShow = [](const ScriptedBoxes::Box& box) {
    // Only the question throws. The box that reports the lack of memory passes through the same
    // hook and must get through.
    if (box.caption == "Satz soll gel\xF6scht werden")
      throw std::bad_alloc();
  };
  bool closed = false;
  const ModalScript<QDialog> script({[&](QDialog* editor) {
    editor->findChild<QPushButton*>(QStringLiteral("commitButton"))->click();
    closed = !editor->isVisible();
    if (!closed)
      editor->reject();
  }});

  window->Action(cmd::kDelete)->trigger();

  EXPECT_TRUE(closed);
  // The question is recorded before the hook throws, so it is the first of the two boxes; the
  // report follows it.
  ASSERT_EQ(Captions(), (std::vector<std::string>{"Satz soll gel\xF6scht werden", "Ereignisse"}));
  EXPECT_EQ(boxes.boxes[1].text, kOutOfMemory);
  EXPECT_EQ(boxes.boxes[1].owner, BoxOwner::Focus);
  EXPECT_EQ(boxes.beeps, (std::vector<BeepKind>{BeepKind::Question, BeepKind::Exclamation}));
  EXPECT_EQ(ReadFile("EREIGNIS.DAT"), kFrieda);
  EXPECT_EQ(wait.depth, 0);
  EXPECT_TRUE(exit.codes.empty());
  EXPECT_TRUE(window->isVisible());
}

// A sound that runs out of memory as the scan asks for the melody of an announced event.
class ScarceSound : public SoundOutput {
 public:
  // Takes a reference, so that the test can give memory back while the window already owns the
  // sound.
  explicit ScarceSound(bool& scarce) : scarce_(scarce) {}
  void PlayMelody(std::uint8_t) override {
    if (scarce_)
      throw std::bad_alloc();
  }
  void Stop() override {}
  void Close() override {}

 private:
  bool& scarce_;
};

TEST_F(ReadLimitTest, MemoryThatRunsOutInARefreshIsOneBoxAfterAPaint) {
  WriteFile("EREIGNIS.DAT", kFrieda);
  // Declared before the window and so destroyed after it; the sound inside the window refers to
  // this flag to the end.
  bool scarce = true;
  makeSound = [&](MelodyPlayer::NoDriverNotice) { return std::make_unique<ScarceSound>(scarce); };

  auto window = Make();  // the first announcement runs out already
  ShowAndWait(*window);
  EXPECT_TRUE(boxes.boxes.empty()) << "not inside the paint";
  RunDeferred();
  ExpectOneBox("Ansage", kOutOfMemory);
  // The sound still throws, so every repaint may fail again, but no second box may come of it.
  for (int i = 0; i < 3; ++i) {
    window->View()->viewport()->repaint();
    RunDeferred();
  }
  EXPECT_EQ(boxes.boxes.size(), 1u) << "once per run";
  EXPECT_EQ(ReadFile("EREIGNIS.DAT"), kFrieda);

  // With memory back, the next paint announces as ever.
  scarce = false;
  // No deferred action has to run here: the announcement is written during the paint itself.
  window->View()->viewport()->repaint();
  EXPECT_EQ(ReadFile("ANSAGE.TXT"), kHeader + "Frieda hat heute 74sten Geburtstag.\r\n\r\n");
  EXPECT_TRUE(exit.codes.empty());
  EXPECT_TRUE(window->isVisible());
}

}  // namespace
}  // namespace jb::test
