#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/IoError.h"
#include "exchange/ExchangeCommands.h"
#include "tests/exchange/ExchangeFixture.h"
#include "tests/fakes/EventLine.h"
#include "tests/fakes/EventRecords.h"
#include "tests/fakes/ExpectIoError.h"
#include "tests/fakes/FailingCalls.h"
#include "tests/fakes/NotRegularFiles.h"

namespace jb {
namespace {

using test::EventLine;
using test::ExpectIoError;
using test::FailingCalls;
using test::Joined;

// Three events in date order, as interchange lines and as the records they give.
const std::string kLine1 = R"("1.1.1990";"Erster";"Geburtstag")";
const std::string kLine2 = R"("2.2.1990";"Zweiter";"Geburtstag")";
const std::string kLine3 = R"("3.3.1990";"Dritter";"Geburtstag")";
const std::string kRecord1 = EventLine("01", "01", "1990", "Geburtstag", "Erster");
const std::string kRecord2 = EventLine("02", "02", "1990", "Geburtstag", "Zweiter");
const std::string kRecord3 = EventLine("03", "03", "1990", "Geburtstag", "Dritter");

class ImportEventsTest : public test::ExchangeFixture {
 protected:
  bool Import(std::string_view file) {
    dir.Write("import.txt", file);
    return ImportEvents(dir.Path(), dir.File("import.txt"), boxes, wait);
  }
  void ExpectOneFormatBox() const {
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0],
              (test::ScriptedBoxes::Box{BoxOwner::MainWindow, "Fehler im Ascii-Format",
                                        "Konvertierung", BoxButtons::YesNo}));
    EXPECT_EQ(boxes.beeps, std::vector<BeepKind>{BeepKind::Exclamation});
  }
};

// How the lines of an import file end, and where the file ends. EREIGNIS.DAT is missing before,
// so it holds exactly the imported events after a good import and stays missing after a bad one.
struct FileCase {
  std::string name;
  std::string file;
  bool good;
  std::vector<std::string> records;  // EREIGNIS.DAT after a good import, EREIGNIS.TMP after a bad
  // A failing case is named by its name, not by its bytes.
  friend void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }
};

std::vector<FileCase> FileCases() {
  const std::vector<std::string> all = {kRecord1, kRecord2, kRecord3};
  return {
      {"CrLf", kLine1 + "\r\n" + kLine2 + "\r\n" + kLine3 + "\r\n", true, all},
      {"LfAlone", kLine1 + "\n" + kLine2 + "\n" + kLine3 + "\n", true, all},
      {"CrAlone", kLine1 + "\r" + kLine2 + "\r" + kLine3 + "\r", true, all},
      {"Mixed", kLine1 + "\n" + kLine2 + "\r\n" + kLine3 + "\r", true, all},
      {"LastLineWithoutLineEnd", kLine1 + "\r\n" + kLine2 + "\r\n" + kLine3, true, all},
      {"EmptyLastLine", kLine1 + "\r\n" + kLine2 + "\r\n" + kLine3 + "\r\n\r\n", false, all},
      {"EmptyLineBetween", kLine1 + "\r\n\r\n" + kLine2 + "\r\n" + kLine3, false, all},
      {"OnlyALineEnd", "\r\n", false, {}},
      {"EmptyFile", "", true, {}},
      {"CtrlZEndsTheFile",
       kLine1 + "\r\n" + kLine2 + "\r\n\x1A" + "Unsinn\r\n" + kLine3,
       true,
       {kRecord1, kRecord2}},
      {"CtrlZInALine", kLine1 + "\r\n" + kLine2 + "\x1A\r\n" + kLine3, true, {kRecord1, kRecord2}},
      // Only 255 characters of a line are read; the rest up to its line end is skipped.
      {"RestOfALongLineSkipped", kLine1 + std::string(300, 'x') + "\r\n" + kLine2 + "\r\n" + kLine3,
       true, all},
      {"LastQuoteAfter255",
       std::string(256 - kLine1.size(), ' ') + kLine1 + "\r\n" + kLine2 + "\r\n" + kLine3,
       false,
       {kRecord2, kRecord3}},
      {"LastQuoteAt255",
       std::string(255 - kLine1.size(), ' ') + kLine1 + "\r\n" + kLine2 + "\r\n" + kLine3, true,
       all},
      {"OneBadLine",
       kLine1 + "\r\n" + R"("1.13.1990";"Falsch";"Monat")" + "\r\n" + kLine3,
       false,
       {kRecord1, kRecord3}},
  };
}

// The UTF-8 byte order mark, which an editor may write at the start of a file.
const std::string kBom = "\xEF\xBB\xBF";

// Only at the very start of the file is the mark no part of the text.
std::vector<FileCase> MarkElsewhereCases() {
  return {
      {"MarkStartsTheSecondLine",
       kLine1 + "\r\n" + kBom + kLine2 + "\r\n" + kLine3,
       false,
       {kRecord1, kRecord3}},
      {"MarkAfterABlank", " " + kBom + kLine1 + "\r\n" + kLine2, false, {kRecord2}},
      {"TwoMarks", kBom + kBom + kLine1 + "\r\n" + kLine2, false, {kRecord2}},
      {"MarkInAName",
       kLine1 + "\r\n" + R"("2.2.1990";")" + kBom + R"(Zweiter";"Geburtstag")",
       true,
       {kRecord1, EventLine("02", "02", "1990", "Geburtstag", kBom + "Zweiter")}},
      {"HalfAMark", "\xEF\xBB" + kLine1, false, {}},
  };
}

class ImportFileTest : public ImportEventsTest, public ::testing::WithParamInterface<FileCase> {
 protected:
  void ExpectImport(const std::string& file) {
    const FileCase& c = GetParam();
    EXPECT_EQ(Import(file), c.good);
    if (c.good) {
      EXPECT_EQ(dir.Read("EREIGNIS.DAT"), Joined(c.records));
      EXPECT_EQ(dir.Read("EREIGNIS.TMP"), Joined(c.records));
      EXPECT_TRUE(boxes.boxes.empty());
    } else {
      EXPECT_FALSE(Exists("EREIGNIS.DAT"));  // a missing event file stays missing
      EXPECT_EQ(dir.Read("EREIGNIS.TMP"), Joined(c.records));
      ExpectOneFormatBox();
    }
    EXPECT_EQ(wait.depth, 0);
  }
};

TEST_P(ImportFileTest, ReadsTheLinesOfTheFile) {
  ExpectImport(GetParam().file);
}

// A file that begins with the mark reads as it would without it.
TEST_P(ImportFileTest, ReadsTheSameAfterAByteOrderMark) {
  ExpectImport(kBom + GetParam().file);
}

INSTANTIATE_TEST_SUITE_P(Files, ImportFileTest, ::testing::ValuesIn(FileCases()),
                         [](const auto& row) { return row.param.name; });

class MarkElsewhereTest : public ImportFileTest {};

TEST_P(MarkElsewhereTest, IsText) {
  ExpectImport(GetParam().file);
}

INSTANTIATE_TEST_SUITE_P(Files, MarkElsewhereTest, ::testing::ValuesIn(MarkElsewhereCases()),
                         [](const auto& row) { return row.param.name; });

// The characters of a file an editor saved in UTF-8 are stored as Windows-1252 would hold them;
// a file in Windows-1252 or in ASCII is taken byte for byte, as ever.
std::vector<FileCase> EncodingCases() {
  const std::string juergen = R"("7.3.1955";"J)"
                              "\xC3\xBC"
                              R"(rgen M)"
                              "\xC3\xBC"
                              R"(ller";"Geburtstag")";
  const std::string juergenRecord =
      EventLine("03", "07", "1955", "Geburtstag", "J\xFCrgen M\xFCller");
  std::string umlauts;  // 30 of them: 60 bytes of UTF-8, 30 columns once converted
  for (int i = 0; i < 30; ++i) {
    umlauts += "\xC3\xA4";
  }
  // The quote that ends it stands in column 255 of the converted line, beyond 255 in the file.
  const std::string longLine =
      std::string(199, ' ') + R"("7.3.1955";")" + umlauts + R"(";"Geburtstag")";
  return {
      {"Utf8", kLine1 + "\r\n" + juergen + "\r\n", true, {kRecord1, juergenRecord}},
      {"Utf8WithAMarkInAName",
       "\"1.1.1990\";\"" + kBom + R"(Erster";"Geburtstag")" + "\r\n" + juergen,
       true,
       {kRecord1, juergenRecord}},
      {"Utf8BeyondTheCodePage",
       R"("7.3.1955";")"
       "\xC5\x81ukasz \xC4\x90or\xC4\x91\xC4\x87 \xE7\x8E\x8B"
       R"(";"Geburtstag")",
       true,
       {EventLine("03", "07", "1955", "Geburtstag", "Lukasz Dordc ?")}},
      {"Utf8EventText",
       R"("7.3.1955";"Max";"Gr)"
       "\xC3\xBC\xC3\x9F"
       R"(e zum Fest")",
       true,
       {EventLine("03", "07", "1955",
                  "Gr\xFC\xDF"
                  "e zum Fest",
                  "Max")}},
      {"Utf8LineLimitAfterConversion",
       longLine + "\r\n" + kLine2,
       true,
       {kRecord2, EventLine("03", "07", "1955", "Geburtstag", std::string(30, '\xE4'))}},
      {"Utf8BeforeACtrlZ", juergen + "\r\n\x1A\xFC\xFF", true, {juergenRecord}},
      {"Utf8WithABadLine", juergen + "\r\nkein Ereignis\r\n", false, {juergenRecord}},
      {"Windows1252",
       "\"7.3.1955\";\"J\xFCrgen M\xFCller\";\"Geburtstag\"\r\n" + kLine1,
       true,
       {kRecord1, juergenRecord}},
      // One byte that cannot be UTF-8 makes the file Windows-1252, whatever else it holds.
      {"MixedIsTakenAsItStands",
       juergen + "\r\n\"1.1.1990\";\"M\xFCller\";\"Geburtstag\"",
       true,
       {EventLine("01", "01", "1990", "Geburtstag", "M\xFCller"),
        EventLine("03", "07", "1955", "Geburtstag",
                  "J\xC3\xBC"
                  "rgen M\xC3\xBC"
                  "ller")}},
      {"Ascii", kLine2 + "\n" + kLine1 + "\n", true, {kRecord1, kRecord2}},
  };
}

class ImportEncodingTest : public ImportFileTest {};

TEST_P(ImportEncodingTest, StoresTheCharactersOfTheFile) {
  ExpectImport(GetParam().file);
}

TEST_P(ImportEncodingTest, StoresTheSameAfterAByteOrderMark) {
  ExpectImport(kBom + GetParam().file);
}

INSTANTIATE_TEST_SUITE_P(Files, ImportEncodingTest, ::testing::ValuesIn(EncodingCases()),
                         [](const auto& row) { return row.param.name; });

TEST_F(ImportEventsTest, AddsTheEventsAndSortsStablyByMonthAndDay) {
  const std::string oldMay = EventLine("05", "01", "1950", "Geburtstag", "Alt Mai");
  const std::string oldMarch = EventLine("03", "07", "1960", "Hochzeitstag", "Alt M\xE4rz");
  dir.Write("EREIGNIS.DAT", oldMay + oldMarch);
  const std::string file =
      "\"7.3.1970\";\"Neu M\xE4rz 1\";\"Geburtstag\"\r\n"
      "\"1.1.1980\";\"Neu Januar\";\"Geburtstag\"\r\n"
      "\"07.03.1971\";\"Neu M\xE4rz 2\";\"Geburtstag\"\r\n";
  EXPECT_TRUE(Import(file));

  const std::string sorted = Joined({
      EventLine("01", "01", "1980", "Geburtstag", "Neu Januar"),
      oldMarch,  // an old event before the new ones of its day
      EventLine("03", "07", "1970", "Geburtstag", "Neu M\xE4rz 1"),
      EventLine("03", "07", "1971", "Geburtstag", "Neu M\xE4rz 2"),
      oldMay,
  });
  EXPECT_EQ(dir.Read("EREIGNIS.DAT"), sorted);
  EXPECT_EQ(dir.Read("EREIGNIS.TMP"), sorted);
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_TRUE(boxes.beeps.empty());
  EXPECT_EQ(wait.begun, 1);
  EXPECT_EQ(wait.depth, 0);
}

TEST_F(ImportEventsTest, ImportingTwiceStoresEveryEventTwice) {
  const std::string file = kLine2 + "\r\n" + kLine1 + "\r\n";
  EXPECT_TRUE(Import(file));
  EXPECT_TRUE(Import(file));
  EXPECT_EQ(dir.Read("EREIGNIS.DAT"), Joined({kRecord1, kRecord1, kRecord2, kRecord2}));
}

TEST_F(ImportEventsTest, MalformedLinesLeaveTheEventFileByteForByte) {
  // Unsorted and with a record the import could not write, so that any rewrite would show.
  const std::string old = EventLine("12", "24", "    ", "Heiligabend", "Alle") +
                          EventLine("01", "01", "0000", "Neujahr", "Alle");
  dir.Write("EREIGNIS.DAT", old);
  dir.Write("EREIGNIS.TMP", "stale");
  std::size_t beepsAtTheBox = 0;
  int waitAtTheBox = -1;
  boxes.onShow = [&](const auto&) {
    beepsAtTheBox = boxes.beeps.size();
    waitAtTheBox = wait.depth;
  };
  const std::string file = kLine1 + "\r\n" + R"("32.1.1990";"Falsch";"Tag")" + "\r\n" + kLine2 +
                           "\r\n" + R"("1.1.1990";"Falsch"; Geb)" + "\r\n" + kLine3 + "\r\n";

  EXPECT_FALSE(Import(file));

  EXPECT_EQ(dir.Read("EREIGNIS.DAT"), old);
  EXPECT_EQ(dir.Read("EREIGNIS.TMP"), old + kRecord1 + kRecord2 + kRecord3);
  ExpectOneFormatBox();
  EXPECT_EQ(beepsAtTheBox, 1u);  // the beep came first
  EXPECT_EQ(waitAtTheBox, 0);    // and no wait cursor stood over the box
}

TEST_F(ImportEventsTest, AMissingEventFileBecomesTheImportedEvents) {
  ASSERT_FALSE(Exists("EREIGNIS.DAT"));
  EXPECT_TRUE(Import(kLine3 + "\r\n" + kLine1 + "\r\n"));
  EXPECT_EQ(dir.Read("EREIGNIS.DAT"), kRecord1 + kRecord3);
  EXPECT_EQ(dir.Read("EREIGNIS.TMP"), kRecord1 + kRecord3);
}

// Lines of other lengths and line ends: read as 82-byte records this file would shift its events.
const std::string kLongName = "Alle mit einem langen Namen, der \374ber die Spalten geht";
const std::string kIrregular = "03 07 1955 Geburtstag Max\n" +
                               EventLine("01", "01", "1990", "Neujahr", "Alle") + "12 24      " +
                               std::string("Heiligabend") + std::string(22, ' ') + kLongName + "\r";
const std::string kIrregularRecords =
    EventLine("03", "07", "1955", "Geburtstag Max", "") +
    EventLine("01", "01", "1990", "Neujahr", "Alle") +
    EventLine("12", "24", "", "Heiligabend", kLongName.substr(0, 36));

TEST_F(ImportEventsTest, AnIrregularEventFileIsReadAsItsLinesAndLeftRegular) {
  dir.Write("EREIGNIS.DAT", kIrregular);
  EXPECT_TRUE(Import(kLine2 + "\r\n"));
  const std::string records = kIrregularRecords;
  EXPECT_EQ(dir.Read("EREIGNIS.DAT"), Joined({records.substr(82, 82), kRecord2,
                                              records.substr(0, 82), records.substr(164, 82)}));
  EXPECT_EQ(dir.Read("EREIGNIS.TMP"), dir.Read("EREIGNIS.DAT"));
}

TEST_F(ImportEventsTest, AfterABadLineTheTempFileHoldsTheIrregularFileAsRecords) {
  dir.Write("EREIGNIS.DAT", kIrregular);
  EXPECT_FALSE(Import(kLine2 + "\r\nkein Ereignis\r\n"));
  EXPECT_EQ(dir.Read("EREIGNIS.DAT"), kIrregular);
  EXPECT_EQ(dir.Read("EREIGNIS.TMP"), kIrregularRecords + kRecord2);
}

// Failures of the system calls underneath: each is the fatal stop at its place, and EREIGNIS.DAT
// is as it was or, once replaced, wholly the new content.
struct FaultCase {
  std::string name;
  sys::Call call;
  std::string file;  // the part of the failing file's name
  bool goodImport;
  IoCode code;
  IoPlace place;
  bool replaced;  // EREIGNIS.DAT holds the new content
  // A failing case is named by its name, not by its bytes.
  friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

class ImportFaultTest : public ImportEventsTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ImportFaultTest, StopsAtThePlaceAndLosesNothing) {
  const FaultCase& c = GetParam();
  const std::string old = kRecord3;
  dir.Write("EREIGNIS.DAT", old);
  dir.Write("EREIGNIS.TMP", "stale");
  dir.Write("import.txt", kLine1 + "\r\n" + (c.goodImport ? "" : "falsch\r\n"));
  ExpectIoError(
      [&] {
        FailingCalls failing(c.call, 1, EIO, c.file);
        ImportEvents(dir.Path(), dir.File("import.txt"), boxes, wait);
      },
      c.code, c.place);
  EXPECT_EQ(dir.Read("EREIGNIS.DAT"), c.replaced ? kRecord1 + kRecord3 : old);
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(wait.depth, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ImportFaultTest,
    ::testing::Values(FaultCase{"OpenImportFile", sys::Call::Open, "import.txt", true,
                                IoCode::FileNotFound, io_place::kExchangeOpen, false},
                      FaultCase{"ReadImportFile", sys::Call::Read, "import.txt", true,
                                IoCode::ReadError, io_place::kExchangeRead, false},
                      FaultCase{"OpenEventFile", sys::Call::Open, "EREIGNIS.DAT", true,
                                IoCode::FileNotFound, io_place::kEventOpen, false},
                      FaultCase{"ReadEventFile", sys::Call::Read, "EREIGNIS.DAT", true,
                                IoCode::ReadError, io_place::kEventRead, false},
                      FaultCase{"WriteEventFile", sys::Call::Write, "EREIGNIS.DAT", true,
                                IoCode::WriteError, io_place::kEventReplaceWrite, false},
                      FaultCase{"FlushEventFile", sys::Call::Fsync, "EREIGNIS.DAT", true,
                                IoCode::WriteError, io_place::kEventReplaceFlush, false},
                      FaultCase{"ReplaceEventFile", sys::Call::Rename, "EREIGNIS.DAT", true,
                                IoCode::WriteError, io_place::kEventReplace, false},
                      // EREIGNIS.TMP comes before EREIGNIS.DAT: a failure reported is an import
                      // that did not happen, and may be tried again.
                      FaultCase{"WriteTempBeforeTheEventFile", sys::Call::Write, "EREIGNIS.TMP",
                                true, IoCode::WriteError, io_place::kTempWrite, false},
                      FaultCase{"ReplaceTempBeforeTheEventFile", sys::Call::Rename, "EREIGNIS.TMP",
                                true, IoCode::WriteError, io_place::kTempReplace, false},
                      FaultCase{"WriteTempAfterABadLine", sys::Call::Write, "EREIGNIS.TMP", false,
                                IoCode::WriteError, io_place::kTempWrite, false},
                      FaultCase{"ReplaceTempAfterABadLine", sys::Call::Rename, "EREIGNIS.TMP",
                                false, IoCode::WriteError, io_place::kTempReplace, false}),
    [](const auto& row) { return row.param.name; });

// EREIGNIS.DAT's replacement reaches the disk before the rename. EREIGNIS.TMP, after a good import
// and after a bad one, is written whole but not flushed: it is the program's scratch copy, and a
// failing flush cannot reach it.
TEST_F(ImportEventsTest, FlushesTheEventFileButNotTheScratchCopy) {
  for (const bool good : {true, false}) {
    SCOPED_TRACE(good ? "good import" : "bad line");
    dir.Write("EREIGNIS.DAT", kRecord3);
    std::vector<FailingCalls::Record> calls;
    {
      FailingCalls recorder;
      EXPECT_EQ(Import(kLine1 + "\r\n" + (good ? "" : "falsch\r\n")), good);
      calls = recorder.Calls();
    }
    auto flushes = [&](const char* name) {
      return std::count_if(calls.begin(), calls.end(), [&](const FailingCalls::Record& call) {
        return call.call == sys::Call::Fsync && call.file.find(name) != std::string::npos;
      });
    };
    EXPECT_EQ(flushes("EREIGNIS.DAT") > 0, good);
    EXPECT_EQ(flushes("EREIGNIS.TMP"), 0);
    EXPECT_EQ(dir.Read("EREIGNIS.DAT"), good ? kRecord1 + kRecord3 : kRecord3);
    EXPECT_EQ(dir.Read("EREIGNIS.TMP"), good ? kRecord1 + kRecord3 : kRecord3 + kRecord1);
  }
}

TEST_F(ImportEventsTest, AnImportFileThatIsGoneIsTheFatalStop) {
  dir.Write("EREIGNIS.DAT", kRecord3);
  ExpectIoError([&] { ImportEvents(dir.Path(), dir.File("weg.txt"), boxes, wait); },
                IoCode::FileNotFound, io_place::kExchangeOpen);
  EXPECT_EQ(dir.Read("EREIGNIS.DAT"), kRecord3);
  EXPECT_FALSE(Exists("EREIGNIS.TMP"));
}

// What the import's dialog may offer that is no file to read is refused without being waited on
// and without being opened, since for a device the open alone may act.
TEST_F(ImportEventsTest, OpenImportFileRefusesWhatIsNoRegularFile) {
  using namespace test::not_regular;
  const test::NotRegularFile kinds[] = {
      kDirectory,
      kFifo,
      kLinkToDevZero,
      kLinkToDevNull,
      kLinkToDevFull,
      kLinkToItself,
      {"a name in a folder that is a link to itself",
       [](const std::string& path) {
         const std::filesystem::path folder = std::filesystem::path(path).parent_path() / "kreis";
         std::filesystem::create_symlink("kreis", folder);
         std::filesystem::create_symlink(folder / "liste.txt", path);
       }},
  };
  int row = 0;
  for (const test::NotRegularFile& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const std::string path = dir.File("art" + std::to_string(++row) + ".txt");
    ASSERT_NO_FATAL_FAILURE(kind.make(path));
    FailingCalls recorder;
    EXPECT_FALSE(OpenImportFile(path).has_value());
    std::vector<std::string> opened;
    for (const FailingCalls::Record& call : recorder.Calls()) {
      if (call.call == sys::Call::Open) {
        opened.push_back(call.file);
      }
    }
    EXPECT_EQ(opened, std::vector<std::string>{});
  }
  EXPECT_FALSE(Exists("EREIGNIS.DAT"));
  EXPECT_FALSE(Exists("EREIGNIS.TMP"));
  EXPECT_TRUE(boxes.boxes.empty());
}

// Puts a file that is no regular file in place of the one at a path as the first open of that
// path begins: the name looked up as a file is something else by the time it is opened.
class SwapAtOpen : public sys::FaultHook {
 public:
  SwapAtOpen(std::string path, const test::NotRegularFile& kind)
      : path_(std::move(path)), kind_(kind), previous_(sys::SetFaultHook(this)) {}
  ~SwapAtOpen() override { sys::SetFaultHook(previous_); }
  SwapAtOpen(const SwapAtOpen&) = delete;
  SwapAtOpen& operator=(const SwapAtOpen&) = delete;

  int Before(sys::Call call, const char* path, int fd) override {
    if (call == sys::Call::Open && !swapped && path != nullptr && path == path_) {
      swapped = true;
      std::filesystem::remove(path_);
      kind_.make(path_);
    }
    return previous_ != nullptr ? previous_->Before(call, path, fd) : 0;
  }

  bool swapped = false;

 private:
  std::string path_;
  test::NotRegularFile kind_;
  sys::FaultHook* previous_;
};

TEST_F(ImportEventsTest, OpenImportFileRefusesWhatTheNameBecameBeforeTheOpen) {
  using namespace test::not_regular;
  int row = 0;
  for (const test::NotRegularFile& kind :
       {kDirectory, kFifo, kLinkToDevZero, kLinkToDevNull, kLinkToDevFull, kLinkToItself}) {
    SCOPED_TRACE(kind.name);
    const std::string path = dir.File("art" + std::to_string(++row) + ".txt");
    dir.Write("art" + std::to_string(row) + ".txt", kLine1 + "\r\n");
    SwapAtOpen swap(path, kind);
    EXPECT_FALSE(OpenImportFile(path).has_value());
    EXPECT_TRUE(swap.swapped);
  }
}

// Once checked, the file is read through the descriptor that was checked, whatever its name
// stands for by then.
TEST_F(ImportEventsTest, TheFileCheckedIsTheFileImported) {
  dir.Write("EREIGNIS.DAT", kRecord3);
  dir.Write("import.txt", kLine1 + "\r\n");
  std::optional<FileDescriptor> file = OpenImportFile(dir.File("import.txt"));
  ASSERT_TRUE(file.has_value());
  dir.Write("andere.txt", kLine2 + "\r\n");
  std::filesystem::rename(dir.File("andere.txt"), dir.File("import.txt"));

  EXPECT_TRUE(ImportEvents(dir.Path(), std::move(*file), boxes, wait));
  EXPECT_EQ(dir.Read("EREIGNIS.DAT"), kRecord1 + kRecord3);
  EXPECT_TRUE(boxes.boxes.empty());
}

// A regular file that cannot be opened is no reason to choose again: the fatal stop at the
// exchange file's open, as for every file of the program.
TEST_F(ImportEventsTest, ARegularFileThatCannotBeOpenedIsTheFatalStop) {
  struct Case {
    const char* name;
    int err;  // the open's failure; 0: the file is gone
    IoCode code;
  };
  const Case cases[] = {
      {"gone after the dialog", 0, IoCode::FileNotFound},
      {"not to be read by the user", EACCES, IoCode::AccessDenied},
      {"on a failing disk", EIO, IoCode::FileNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.err == 0 ? "weg.txt" : "import.txt";
    if (c.err != 0) {
      dir.Write(name, kLine1 + "\r\n");
    }
    std::optional<FailingCalls> failing;
    if (c.err != 0) {
      failing.emplace(sys::Call::Open, 1, c.err, name);
    }
    ExpectIoError([&] { OpenImportFile(dir.File(name)); }, c.code, io_place::kExchangeOpen);
  }
}

}  // namespace
}  // namespace jb
