#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "base/IoError.h"
#include "exchange/ExchangeCommands.h"
#include "exchange/ExportLine.h"
#include "tests/exchange/ExchangeFiles.h"
#include "tests/exchange/ExchangeFixture.h"
#include "tests/fakes/FailingCalls.h"

namespace jb {
namespace {

namespace fs = std::filesystem;
using test::FailingCalls;
using test::Joined;
using test::RecordText;

const std::string kOma = RecordText("12", "24", "0000", "Heiligabend", "Oma und Opa");
const std::string kMax = RecordText("03", "07", "1955", "Geburtstag", "Max");
const std::string kOmaLine = "\"24.12.0000\";\"Oma und Opa\";\"Heiligabend\"\r\n";
const std::string kMaxLine = "\"07.03.1955\";\"Max\";\"Geburtstag\"\r\n";

class ExportEventsTest : public test::ExchangeFixture {
 protected:
  ExportResult Export(const std::string& name = "export.txt") {
    return ExportEvents(dir.Path(), dir.File(name));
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
    records.push_back(RecordText(i % 2 == 0 ? "01" : "12", "15", std::to_string(1000 + i),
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
  try {
    Export("pipe");
    ADD_FAILURE() << "no IoError";
  } catch (const IoError& error) {
    EXPECT_EQ(error.Code(), IoCode::AccessDenied);
    EXPECT_EQ(error.Place(), io_place::kExchangeCreate);
  }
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
        OwnFileCase{"Utf8Backup", "EREIGNIS.UTF8.BAK", "EREIGNIS.UTF8.BAK"}),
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
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[0].text, "Diese Datei geh\xF6rt zum Jahresboten");
  EXPECT_EQ(boxes.boxes[0].caption, "Exportieren");
  EXPECT_EQ(boxes.boxes[0].buttons, BoxButtons::Ok);
  EXPECT_EQ(boxes.boxes[1].text, "Kein Drucker erreichbar");
  EXPECT_EQ(boxes.boxes[1].caption, "Drucken");
  EXPECT_EQ(boxes.boxes[1].buttons, BoxButtons::Ok);
  EXPECT_EQ(boxes.beeps, (std::vector<BeepKind>{BeepKind::Exclamation, BeepKind::Exclamation}));
}

struct ExportFaultCase {
  std::string name;
  sys::Call call;
  std::string file;
  IoCode code;
  IoPlace place;
  bool targetKept;  // the old content of the target is still there
  // A failing case is named by its name, not by its bytes.
  friend void PrintTo(const ExportFaultCase& c, std::ostream* os) { *os << c.name; }
};

class ExportFaultTest : public ExportEventsTest,
                        public ::testing::WithParamInterface<ExportFaultCase> {};

TEST_P(ExportFaultTest, StopsAtThePlace) {
  const ExportFaultCase& c = GetParam();
  dir.Write("EREIGNIS.DAT", kOma + kMax);
  dir.Write("export.txt", "alt");
  try {
    FailingCalls failing(c.call, 1, EIO, c.file);
    Export();
    ADD_FAILURE() << "no IoError";
  } catch (const IoError& error) {
    EXPECT_EQ(error.Code(), c.code);
    EXPECT_EQ(error.Place(), c.place);
  }
  if (c.targetKept) {
    EXPECT_EQ(dir.Read("export.txt"), "alt");
  }
  EXPECT_EQ(dir.Read("EREIGNIS.DAT"), kOma + kMax);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ExportFaultTest,
    ::testing::Values(ExportFaultCase{"OpenEventFile", sys::Call::Open, "EREIGNIS.DAT",
                                      IoCode::FileNotFound, io_place::kEventOpen, true},
                      ExportFaultCase{"ReadEventFile", sys::Call::Read, "EREIGNIS.DAT",
                                      IoCode::ReadError, io_place::kEventRead, true},
                      ExportFaultCase{"Create", sys::Call::Open, "export.txt", IoCode::WriteError,
                                      io_place::kExchangeCreate, true},
                      ExportFaultCase{"Truncate", sys::Call::Ftruncate, "export.txt",
                                      IoCode::WriteError, io_place::kExchangeCreate, true},
                      ExportFaultCase{"Write", sys::Call::Write, "export.txt", IoCode::WriteError,
                                      io_place::kExchangeWrite, false},
                      ExportFaultCase{"Flush", sys::Call::Fsync, "export.txt", IoCode::WriteError,
                                      io_place::kExchangeFlush, false},
                      ExportFaultCase{"Close", sys::Call::Close, "export.txt", IoCode::WriteError,
                                      io_place::kExchangeClose, false}),
    [](const auto& row) { return row.param.name; });

TEST_F(ExportEventsTest, ATargetInAMissingFolderIsThePathNotFound) {
  try {
    Export("fehlt/export.txt");
    ADD_FAILURE() << "no IoError";
  } catch (const IoError& error) {
    EXPECT_EQ(error.Code(), IoCode::PathNotFound);
    EXPECT_EQ(error.Place(), io_place::kExchangeCreate);
  }
}

// Export, then import of the same file into the same event file.
TEST_F(ExportEventsTest, ImportingTheExportStoresEveryEventTwice) {
  TEventRecord withNul = test::Record("06", "15", "1980", "Namenstag", "Veit");
  withNul.Name[2] = '\0';  // as the old program's normalisation left them
  withNul.Name[35] = '\0';
  TEventRecord noYear = test::Record("07", "01", "    ", "Jahrestag", "Verein");
  const std::vector<std::string> events = {
      RecordText("01", "02", "2001", "Geburtstag", "M"),
      RecordText("02", "29", "1960", "Hochzeit \"im Schnee\"", "Peter \"Pit\" M\xFCller"),
      RecordText("03", "31", "0000", std::string(32, 'E'), std::string(36, 'N')),
      test::Bytes(withNul),
      test::Bytes(noYear),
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
                    RecordText("07", "01", "0000", "Jahrestag", "Verein")}));
}

}  // namespace
}  // namespace jb
