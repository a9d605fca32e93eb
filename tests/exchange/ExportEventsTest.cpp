#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "base/IoError.h"
#include "exchange/ExchangeCommands.h"
#include "exchange/ExportLine.h"
#include "tests/exchange/ExchangeFixture.h"
#include "tests/fakes/DeadProcess.h"
#include "tests/fakes/EventLine.h"
#include "tests/fakes/EventRecords.h"
#include "tests/fakes/ExpectIoError.h"
#include "tests/fakes/FailingCalls.h"

namespace jb {
namespace {

namespace fs = std::filesystem;
using test::CallName;
using test::EventLine;
using test::ExpectIoError;
using test::FailingCalls;
using test::ForEveryFailure;
using test::Joined;

const std::string kOma = EventLine("12", "24", "0000", "Heiligabend", "Oma und Opa");
const std::string kMax = EventLine("03", "07", "1955", "Geburtstag", "Max");
const std::string kOmaLine = "\"24.12.0000\";\"Oma und Opa\";\"Heiligabend\"\r\n";
const std::string kMaxLine = "\"07.03.1955\";\"Max\";\"Geburtstag\"\r\n";

class ExportEventsTest : public test::ExchangeFixture {
 protected:
  ExportResult Export(const std::string& name = "export.txt") {
    return ExportEvents(dir.Path(), dir.File(name));
  }
  // The names in the folder, sorted, so that a test sees any scratch file left behind.
  std::vector<std::string> Entries(const std::string& folder = "") const {
    std::vector<std::string> names;
    for (const auto& entry :
         fs::directory_iterator(folder.empty() ? dir.Path() : dir.File(folder))) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(ExportEventsTest, WritesEveryEventInFileOrder) {
  dir.Write("EREIGNIS.DAT", kOma + kMax);
  EXPECT_EQ(Export(), ExportResult::Written);
  EXPECT_EQ(dir.Read("export.txt"), kOmaLine + kMaxLine);
  EXPECT_EQ(dir.Read("EREIGNIS.DAT"), kOma + kMax);
  EXPECT_FALSE(Exists("EREIGNIS.TMP"));
}

TEST_F(ExportEventsTest, OverwritesALongerFileWithoutAsking) {
  dir.Write("EREIGNIS.DAT", kMax);
  dir.Write("export.txt", std::string(1000, 'x'));
  EXPECT_EQ(Export(), ExportResult::Written);
  EXPECT_EQ(dir.Read("export.txt"), kMaxLine);
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(ExportEventsTest, AnEmptyOrMissingEventFileGivesAnEmptyFile) {
  dir.Write("export.txt", "alt");
  EXPECT_EQ(Export(), ExportResult::Written);
  EXPECT_EQ(dir.Read("export.txt"), "");
  EXPECT_FALSE(Exists("EREIGNIS.DAT"));  // nothing of the program is created

  dir.Write("EREIGNIS.DAT", "");
  EXPECT_EQ(Export("leer.txt"), ExportResult::Written);
  EXPECT_EQ(dir.Read("leer.txt"), "");
}

TEST_F(ExportEventsTest, AnIrregularEventFileIsExportedAsItsLinesAndLeftAlone) {
  // A line without its trailing blanks and ended by LF alone, then a regular record: read as
  // 82-byte records, both events would come out shifted.
  const std::string irregular = kMax.substr(0, 47) + "\n" + kOma;
  dir.Write("EREIGNIS.DAT", irregular);
  EXPECT_EQ(Export(), ExportResult::Written);
  EXPECT_EQ(dir.Read("export.txt"), kMaxLine + kOmaLine);
  EXPECT_EQ(dir.Read("EREIGNIS.DAT"), irregular);
  EXPECT_FALSE(Exists("EREIGNIS.TMP"));
}

// More records than the reader takes at once, so that the list arrives in several pieces.
std::vector<std::string> ManyRecords(int count) {
  std::vector<std::string> records;
  for (int i = 0; i < count; ++i) {
    records.push_back(EventLine(i % 2 == 0 ? "01" : "12", "15", std::to_string(1000 + i),
                                "Ereignis", "Name " + std::to_string(i)));
  }
  return records;
}

std::string ExportOf(const std::vector<std::string>& records) {
  std::string lines;
  for (const std::string& record : records) {
    lines += FormatExportLine(EventRecordFromBytes(record)) + "\r\n";
  }
  return lines;
}

TEST_F(ExportEventsTest, ALongFileComesOutWholeAndInOrder) {
  const std::vector<std::string> records = ManyRecords(2500);
  dir.Write("EREIGNIS.DAT", Joined(records));
  EXPECT_EQ(Export(), ExportResult::Written);
  EXPECT_EQ(dir.Read("export.txt"), ExportOf(records));
}

TEST_F(ExportEventsTest, AFaultFarIntoALongFileBeginsTheExportAgain) {
  std::vector<std::string> records = ManyRecords(2500);
  std::string broken = Joined(records);
  broken[2000 * 82 + 50] = '\n';  // a line end inside the name of record 2001
  dir.Write("EREIGNIS.DAT", broken);
  EXPECT_EQ(Export(), ExportResult::Written);
  // Read as its lines, the record is two events: up to the line end, and after it.
  const std::string head = records[2000].substr(0, 50);
  const std::string tail = records[2000].substr(51, 29);
  records[2000] = head + std::string(30, ' ') + "\r\n";
  records.insert(records.begin() + 2001, tail + std::string(51, ' ') + "\r\n");
  EXPECT_EQ(dir.Read("export.txt"), ExportOf(records));
  EXPECT_EQ(dir.Read("EREIGNIS.DAT"), broken);
}

// A pipe cannot take back what it was given: the form of the file is known before the first line.
TEST_F(ExportEventsTest, APipeGetsAFaultyLongFileOnce) {
  std::vector<std::string> records = ManyRecords(2500);
  std::string broken = Joined(records);
  broken[2000 * 82 + 50] = '\n';
  dir.Write("EREIGNIS.DAT", broken);
  ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0600), 0);
  // The reader is there before the export opens the pipe, which it does without waiting.
  const int pipe = ::open(dir.File("pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(pipe, 0);
  std::string received;
  std::atomic<bool> exported{false};
  std::thread reader([&] {
    ::fcntl(pipe, F_SETFL, ::fcntl(pipe, F_GETFL) & ~O_NONBLOCK);
    char buffer[4096];
    // A FIFO reads as at its end while no writer has it open: until the export has opened it,
    // an empty read only means that it has not come yet.
    for (;;) {
      const bool done = exported.load();
      const ssize_t n = ::read(pipe, buffer, sizeof buffer);
      if (n > 0) {
        received.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 && !done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      } else if (n == 0 || errno != EINTR) {
        break;
      }
    }
  });
  const ExportResult result = Export("pipe");
  exported = true;
  reader.join();
  ::close(pipe);
  EXPECT_EQ(result, ExportResult::Written);
  const std::string head = records[2000].substr(0, 50);
  const std::string tail = records[2000].substr(51, 29);
  records[2000] = head + std::string(30, ' ') + "\r\n";
  records.insert(records.begin() + 2001, tail + std::string(51, ' ') + "\r\n");
  EXPECT_EQ(received, ExportOf(records));
}

TEST_F(ExportEventsTest, APipeNobodyReadsIsRefusedWithoutWaiting) {
  dir.Write("EREIGNIS.DAT", kMax);
  ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0600), 0);
  ExpectIoError([&] { Export("pipe"); }, IoCode::AccessDenied, io_place::kExchangeCreate);
}

// The program's own files as targets, reached in the ways a file dialog can reach them.
struct OwnFileCase {
  std::string name;
  std::string target;  // in the working directory
  std::string own;     // the program's file it leads to
  // A failing case is named by its name, not by its bytes.
  friend void PrintTo(const OwnFileCase& c, std::ostream* os) { *os << c.name; }
};

class ProgramFileTest : public ExportEventsTest, public ::testing::WithParamInterface<OwnFileCase> {
 protected:
  void SetUp() override {
    dir.Write("EREIGNIS.DAT", kOma + kMax);
    dir.Write("EREIGNIS.TMP", kMax);
    dir.Write("OPTIONS.DAT", std::string("\x02\x00\x10\x00\x10\x00\x00\x02\x00\x01", 10));
    dir.Write("ANSAGE.TXT", "Guten Tag\r\n");
    dir.Write("EREIGNIS.BAK", kOma + "abgeschnitten" + kMax);
    dir.Write("EREIGNIS.UTF8.BAK", "J\xC3\xBCrgen\n");
    dir.Write("KONTAKTE.DAT", kOma);
    dir.Write("KONTAKTE.INI", "[Abonnement]\n");
    fs::create_directory(dir.File("ablage"));
    fs::create_symlink("../EREIGNIS.DAT", dir.File("ablage/link.txt"));
    fs::create_hard_link(dir.File("EREIGNIS.DAT"), dir.File("ablage/hart.txt"));
  }
};

TEST_P(ProgramFileTest, IsRefusedUntouched) {
  const OwnFileCase& c = GetParam();
  const std::string before = dir.Read(c.own);
  EXPECT_TRUE(IsProgramFile(dir.Path(), dir.File(c.target)));
  EXPECT_EQ(ExportEvents(dir.Path(), dir.File(c.target)), ExportResult::ProgramFile);
  EXPECT_EQ(dir.Read(c.own), before);
  EXPECT_EQ(dir.Read("EREIGNIS.DAT"), kOma + kMax);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, ProgramFileTest,
    ::testing::Values(
        OwnFileCase{"EventFile", "EREIGNIS.DAT", "EREIGNIS.DAT"},
        OwnFileCase{"EventFileThroughASymbolicLink", "ablage/link.txt", "EREIGNIS.DAT"},
        OwnFileCase{"EventFileThroughAHardLink", "ablage/hart.txt", "EREIGNIS.DAT"},
        OwnFileCase{"EventFileByAnotherPath", "ablage/../EREIGNIS.DAT", "EREIGNIS.DAT"},
        OwnFileCase{"TempFile", "EREIGNIS.TMP", "EREIGNIS.TMP"},
        OwnFileCase{"Options", "OPTIONS.DAT", "OPTIONS.DAT"},
        OwnFileCase{"Announcement", "ANSAGE.TXT", "ANSAGE.TXT"},
        OwnFileCase{"CutBackup", "EREIGNIS.BAK", "EREIGNIS.BAK"},
        OwnFileCase{"Utf8Backup", "EREIGNIS.UTF8.BAK", "EREIGNIS.UTF8.BAK"},
        OwnFileCase{"Contacts", "KONTAKTE.DAT", "KONTAKTE.DAT"},
        OwnFileCase{"ContactsSettings", "KONTAKTE.INI", "KONTAKTE.INI"}),
    [](const auto& row) { return row.param.name; });

TEST_F(ExportEventsTest, AnEventFileThatIsALinkIsKnownByTheFileItLeadsTo) {
  fs::create_directory(dir.File("daten"));
  dir.Write("daten/ereignisse.txt", kMax);
  fs::create_symlink("daten/ereignisse.txt", dir.File("EREIGNIS.DAT"));
  EXPECT_TRUE(IsProgramFile(dir.Path(), dir.File("daten/ereignisse.txt")));
  EXPECT_EQ(Export("daten/ereignisse.txt"), ExportResult::ProgramFile);
  EXPECT_EQ(dir.Read("daten/ereignisse.txt"), kMax);
}

TEST_F(ExportEventsTest, OtherFilesAreNotThePrograms) {
  dir.Write("EREIGNIS.DAT", kMax);
  fs::create_directory(dir.File("kopie"));
  fs::copy_file(dir.File("EREIGNIS.DAT"), dir.File("kopie/EREIGNIS.DAT"));
  dir.Write("liste.txt", "alt");
  EXPECT_FALSE(IsProgramFile(dir.Path(), dir.File("kopie/EREIGNIS.DAT")));
  EXPECT_FALSE(IsProgramFile(dir.Path(), dir.File("liste.txt")));
  EXPECT_FALSE(IsProgramFile(dir.Path(), dir.File("neu.txt")));
  EXPECT_EQ(Export("kopie/EREIGNIS.DAT"), ExportResult::Written);
  EXPECT_EQ(dir.Read("kopie/EREIGNIS.DAT"), kMaxLine);
}

TEST_F(ExportEventsTest, TheRefusalBoxAndTheNoPrinterBox) {
  ShowProgramFileRefusal(boxes);
  ShowNoPrinter(boxes);
  EXPECT_EQ(boxes.boxes,
            (std::vector<test::ScriptedBoxes::Box>{
                {BoxOwner::MainWindow, "Diese Datei geh\xF6rt zum Jahresboten", "Exportieren",
                 BoxButtons::Ok},
                {BoxOwner::MainWindow, "Kein Drucker erreichbar", "Drucken", BoxButtons::Ok}}));
  EXPECT_EQ(boxes.beeps, (std::vector<BeepKind>{BeepKind::Exclamation, BeepKind::Exclamation}));
}

struct ExportFaultCase {
  std::string name;
  sys::Call call;
  std::string file;
  IoCode code;
  IoPlace place;
  // A failing case is named by its name, not by its bytes.
  friend void PrintTo(const ExportFaultCase& c, std::ostream* os) { *os << c.name; }
};

class ExportFaultTest : public ExportEventsTest,
                        public ::testing::WithParamInterface<ExportFaultCase> {};

// Each step stops at its place, with the target as it was and no scratch file beside it.
TEST_P(ExportFaultTest, StopsAtThePlace) {
  const ExportFaultCase& c = GetParam();
  dir.Write("EREIGNIS.DAT", kOma + kMax);
  dir.Write("export.txt", "alt");
  ExpectIoError(
      [&] {
        FailingCalls failing(c.call, 1, EIO, c.file);
        Export();
      },
      c.code, c.place);
  EXPECT_EQ(dir.Read("export.txt"), "alt");
  EXPECT_EQ(dir.Read("EREIGNIS.DAT"), kOma + kMax);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"EREIGNIS.DAT", "export.txt"}));
}

// The scratch file is named for the target with a leading dot, so ".export.txt." names it alone.
INSTANTIATE_TEST_SUITE_P(
    Faults, ExportFaultTest,
    ::testing::Values(ExportFaultCase{"OpenEventFile", sys::Call::Open, "EREIGNIS.DAT",
                                      IoCode::FileNotFound, io_place::kEventOpen},
                      ExportFaultCase{"ReadEventFile", sys::Call::Read, "EREIGNIS.DAT",
                                      IoCode::ReadError, io_place::kEventRead},
                      ExportFaultCase{"Create", sys::Call::Open, "export.txt", IoCode::WriteError,
                                      io_place::kExchangeCreate},
                      ExportFaultCase{"CreateScratch", sys::Call::Open, ".export.txt.",
                                      IoCode::WriteError, io_place::kExchangeCreate},
                      ExportFaultCase{"Write", sys::Call::Write, "export.txt", IoCode::WriteError,
                                      io_place::kExchangeWrite},
                      ExportFaultCase{"Mode", sys::Call::Fchmod, "export.txt", IoCode::WriteError,
                                      io_place::kExchangeWrite},
                      ExportFaultCase{"Flush", sys::Call::Fsync, "export.txt", IoCode::WriteError,
                                      io_place::kExchangeFlush},
                      ExportFaultCase{"Close", sys::Call::Close, ".export.txt.", IoCode::WriteError,
                                      io_place::kExchangeClose},
                      ExportFaultCase{"Replace", sys::Call::Rename, "export.txt",
                                      IoCode::WriteError, io_place::kExchangeWrite}),
    [](const auto& row) { return row.param.name; });

// An export over an old one, or into a new file, whose disk fills up or fails at any call on the
// target: the old file is still there byte for byte, or no file where there was none, and no part
// of the new content is left anywhere; without a failure, the whole export is there.
struct ReplaceCase {
  const char* name;
  std::optional<std::string> before;  // the target at the start; nothing: missing
  bool irregular;  // EREIGNIS.DAT shows late that it is not in the regular form: begun again
  friend void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.name; }
};

class ExportReplaceTest : public ExportEventsTest,
                          public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(ExportReplaceTest, AFullOrFailingDiskLeavesTheOldTargetAndNoPartialFile) {
  const ReplaceCase& c = GetParam();
  // Several chunks of 64 KiB, so that a write can fail halfway.
  std::vector<std::string> records = ManyRecords(5000);
  std::string events = Joined(records);
  if (c.irregular) {
    events[4000 * 82 + 50] = '\n';
    const std::string head = records[4000].substr(0, 50);
    const std::string tail = records[4000].substr(51, 29);
    records[4000] = head + std::string(30, ' ') + "\r\n";
    records.insert(records.begin() + 4001, tail + std::string(51, ' ') + "\r\n");
  }
  const std::string exported = ExportOf(records);
  ASSERT_GT(exported.size(), 2u * 64 * 1024);
  dir.Write("EREIGNIS.DAT", events);

  auto prepare = [&] {
    if (c.before) {
      dir.Write("export.txt", *c.before);
    } else {
      fs::remove(dir.File("export.txt"));
    }
  };
  auto check = [&](const std::optional<IoError>& error, bool clean) {
    if (clean) {
      ASSERT_FALSE(error.has_value()) << error->what();
      ASSERT_EQ(dir.Read("export.txt"), exported);
    } else if (error) {
      EXPECT_EQ(error->Code(), IoCode::WriteError) << error->what();
      EXPECT_EQ(error->Place().file, io_place::kExchangeCreate.file) << error->what();
      if (c.before) {
        EXPECT_EQ(dir.Read("export.txt"), *c.before);
      }
      const std::vector<std::string> left =
          c.before ? std::vector<std::string>{"EREIGNIS.DAT", "export.txt"}
                   : std::vector<std::string>{"EREIGNIS.DAT"};
      EXPECT_EQ(Entries(), left);
    } else {
      // Only a failure that loses nothing goes unreported: the close of the target opened to
      // check it, through which nothing was written.
      EXPECT_EQ(dir.Read("export.txt"), exported);
      EXPECT_EQ(Entries(), (std::vector<std::string>{"EREIGNIS.DAT", "export.txt"}));
    }
  };
  const std::vector<sys::Call> reached = ForEveryFailure(
      {sys::Call::Open, sys::Call::Write, sys::Call::Ftruncate, sys::Call::Fchmod, sys::Call::Fsync,
       sys::Call::Close, sys::Call::Rename},
      "export.txt", prepare, [&] { Export(); }, check);
  for (const sys::Call call : {sys::Call::Write, sys::Call::Fsync, sys::Call::Rename}) {
    EXPECT_NE(std::find(reached.begin(), reached.end(), call), reached.end()) << CallName(call);
  }
  if (c.irregular) {
    EXPECT_NE(std::find(reached.begin(), reached.end(), sys::Call::Ftruncate), reached.end());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, ExportReplaceTest,
    ::testing::Values(ReplaceCase{"OverAnOldExport", ExportOf(ManyRecords(3000)), false},
                      ReplaceCase{"OverAnOldExportBegunAgain", ExportOf(ManyRecords(3000)), true},
                      ReplaceCase{"IntoANewFile", std::nullopt, false}),
    [](const auto& row) { return std::string(row.param.name); });

// The rules of the whole-file replace: a link stays and the file it leads to is replaced, with its
// permission bits. Another hard link to the old file is a name of the old file, and keeps it.
TEST_F(ExportEventsTest, ReplacesTheFileALinkLeadsToAndKeepsItsMode) {
  dir.Write("EREIGNIS.DAT", kMax);
  fs::create_directory(dir.File("ablage"));
  dir.Write("ablage/liste.txt", "alt");
  ASSERT_EQ(::chmod(dir.File("ablage/liste.txt").c_str(), 0640), 0);
  fs::create_symlink("ablage/liste.txt", dir.File("link.txt"));
  fs::create_hard_link(dir.File("ablage/liste.txt"), dir.File("ablage/zweiter.txt"));
  EXPECT_EQ(Export("link.txt"), ExportResult::Written);
  EXPECT_TRUE(fs::is_symlink(dir.File("link.txt")));
  EXPECT_EQ(dir.Read("ablage/liste.txt"), kMaxLine);
  struct stat info {};
  ASSERT_EQ(::stat(dir.File("ablage/liste.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(dir.Read("ablage/zweiter.txt"), "alt");
  EXPECT_EQ(Entries("ablage"), (std::vector<std::string>{"liste.txt", "zweiter.txt"}));
}

// Where no scratch file can be made beside the target, its folder may not be written: the target
// itself is written, as the only way to export there at all.
TEST_F(ExportEventsTest, AFolderThatMayNotBeWrittenHasTheTargetWrittenWhereItStands) {
  dir.Write("EREIGNIS.DAT", kOma + kMax);
  dir.Write("export.txt", std::string(1000, 'x'));
  struct stat before {};
  ASSERT_EQ(::stat(dir.File("export.txt").c_str(), &before), 0);
  {
    FailingCalls refused(sys::Call::Open, 0, EACCES, ".export.txt.");
    EXPECT_EQ(Export(), ExportResult::Written);
    EXPECT_GT(refused.Failed(), 0);
  }
  EXPECT_EQ(dir.Read("export.txt"), kOmaLine + kMaxLine);
  struct stat after {};
  ASSERT_EQ(::stat(dir.File("export.txt").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
}

// Scratch files that exports to this target left in runs that were killed go with the next export
// to it; in a folder of the user's, nothing else is touched.
TEST_F(ExportEventsTest, RemovesTheScratchFilesOfKilledExportsToTheSameTarget) {
  dir.Write("EREIGNIS.DAT", kMax);
  fs::create_directory(dir.File("ablage"));
  const pid_t dead = test::DeadProcessId();
  const std::vector<std::string> kept = {
      test::ScratchName("brief.txt", dead), test::ScratchName("EREIGNIS.DAT", dead),
      test::ScratchName("liste.txt", ::getpid()), "liste.txt.bak"};
  for (const std::string& name : kept) {
    dir.Write("ablage/" + name, "fremd");
  }
  dir.Write("ablage/" + test::ScratchName("liste.txt", dead), "halb");
  dir.Write("ablage/" + test::ScratchName("liste.txt", dead, 3), "halb");
  EXPECT_EQ(Export("ablage/liste.txt"), ExportResult::Written);
  std::vector<std::string> left = kept;
  left.push_back("liste.txt");
  std::sort(left.begin(), left.end());
  EXPECT_EQ(Entries("ablage"), left);
  for (const std::string& name : kept) {
    EXPECT_EQ(dir.Read("ablage/" + name), "fremd") << name;
  }
}

// A file of the program that is missing is refused too, and is not created: written, it would be
// read as the program's own.
TEST_F(ExportEventsTest, AMissingFileOfTheProgramIsRefusedAndNotCreated) {
  dir.Write("EREIGNIS.DAT", kMax);
  fs::create_directory(dir.File("ablage"));
  fs::create_symlink("../OPTIONS.DAT", dir.File("ablage/link.txt"));
  for (const char* target : {"OPTIONS.DAT", "EREIGNIS.TMP", "ablage/link.txt"}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(Export(target), ExportResult::ProgramFile);
  }
  EXPECT_EQ(Entries(), (std::vector<std::string>{"EREIGNIS.DAT", "ablage"}));
  EXPECT_EQ(Entries("ablage"), std::vector<std::string>{"link.txt"});
}

TEST_F(ExportEventsTest, ATargetInAMissingFolderIsThePathNotFound) {
  ExpectIoError([&] { Export("fehlt/export.txt"); }, IoCode::PathNotFound,
                io_place::kExchangeCreate);
}

// Export, then import of the same file into the same event file.
TEST_F(ExportEventsTest, ImportingTheExportStoresEveryEventTwice) {
  TEventRecord withNul = test::Record("06", "15", "1980", "Namenstag", "Veit");
  withNul.Name[2] = '\0';  // NUL bytes inside a field, as a stored EREIGNIS.DAT may hold them
  withNul.Name[35] = '\0';
  TEventRecord noYear = test::Record("07", "01", "    ", "Jahrestag", "Verein");
  TEventRecord withCtrlZ = test::Record("08", "08", "1988", "Sommerfest", "Zoe");
  withCtrlZ.Name[1] = '\x1A';  // typed into a field by another editor
  withCtrlZ.Occasion[31] = '\x1A';
  const std::vector<std::string> events = {
      EventLine("01", "02", "2001", "Geburtstag", "M"),
      EventLine("02", "29", "1960", "Hochzeit \"im Schnee\"", "Peter \"Pit\" M\xFCller"),
      EventLine("03", "31", "0000", std::string(32, 'E'), std::string(36, 'N')),
      test::Bytes(withNul),
      test::Bytes(noYear),
      test::Bytes(withCtrlZ),
  };
  dir.Write("EREIGNIS.DAT", Joined(events));
  ASSERT_EQ(Export(), ExportResult::Written);
  ASSERT_TRUE(ImportEvents(dir.Path(), dir.File("export.txt"), boxes, wait));
  EXPECT_TRUE(boxes.boxes.empty());

  TEventRecord nulAsBlank = withNul;
  nulAsBlank.Name[2] = ' ';
  nulAsBlank.Name[35] = ' ';
  EXPECT_EQ(dir.Read("EREIGNIS.DAT"),
            Joined({events[0], events[0], events[1], events[1], events[2], events[2], events[3],
                    test::Bytes(nulAsBlank), events[4],
                    EventLine("07", "01", "0000", "Jahrestag", "Verein"), events[5],
                    EventLine("08", "08", "1988", "Sommerfest", "Z e")}));
}

}  // namespace
}  // namespace jb
