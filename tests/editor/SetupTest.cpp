// Loading: the default event of a missing or empty file, the normalisation of every file that is
// not in the regular form with the copy of what it cuts, the conversion of lines saved in UTF-8,
// and what the fields show after Setup.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "base/IoError.h"
#include "tests/editor/EditorHarness.h"
#include "tests/fakes/ExpectIoError.h"
#include "tests/fakes/FailingCalls.h"

namespace jb::test {
namespace {

const std::string kOma = EventLine("11", "06", "1950", "Geburtstag", "Oma");
const std::string kOpa = EventLine("03", "07", "0000", "Hochzeitstag", "Oma und Opa");

using SetupTest = EditorTest;

TEST_F(SetupTest, MissingFileIsCreatedHoldingTheDefaultEvent) {
  OpenAsItIs(EditorMode::Change);
  EXPECT_EQ(Dat(), kDefaultEventBytes);
  EXPECT_EQ(editor->ScrollLow(), 1);
  EXPECT_EQ(editor->ScrollHigh(), 1);
  EXPECT_EQ(editor->ScrollPosition(), 1);
  EXPECT_EQ(Date(), "01.01.2001");
  EXPECT_EQ(Name(), "die Odyssee" + std::string(25, ' '));
  EXPECT_EQ(Event(), "ein Ende" + std::string(24, ' '));
  EXPECT_TRUE(editor->FileRewritten());
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_FALSE(std::filesystem::exists(dir.File("EREIGNIS.TMP")));
}

TEST_F(SetupTest, EmptyFileIsReplacedByTheDefaultEventKeepingItsMode) {
  dir.Write("EREIGNIS.DAT", "");
  ASSERT_EQ(::chmod(dir.File("EREIGNIS.DAT").c_str(), 0640), 0);
  OpenAsItIs(EditorMode::Delete);
  EXPECT_EQ(Dat(), kDefaultEventBytes);
  EXPECT_EQ(Date(), "01.01.2001");
  struct stat info {};
  ASSERT_EQ(::stat(dir.File("EREIGNIS.DAT").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(SetupTest, FileThatExistsButCannotBeReadIsTheFatalStopAndStays) {
  dir.Write("EREIGNIS.DAT", kOma);
  FailingCalls refuse(sys::Call::Open, 0, EACCES, dir.File("EREIGNIS.DAT"));
  ExpectIoError([&] { OpenAsItIs(EditorMode::Change); }, IoCode::AccessDenied,
                io_place::kEventOpen);
  EXPECT_EQ(Dat(), kOma);
}

TEST_F(SetupTest, DirectoryInPlaceOfTheFileIsTheFatalStop) {
  std::filesystem::create_directory(dir.File("EREIGNIS.DAT"));
  ExpectIoError([&] { OpenAsItIs(EditorMode::Change); }, IoCode::AccessDenied,
                io_place::kEventOpen);
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("EREIGNIS.DAT")));
}

TEST_F(SetupTest, EmptyFileThatCannotBeWrittenIsErrorFiveNotReplacedBehindTheUsersBack) {
  dir.Write("EREIGNIS.DAT", "");
  // The first open reads; the second is the check that the file may be written.
  FailingCalls refuse(sys::Call::Open, 2, EACCES, dir.File("EREIGNIS.DAT"));
  ExpectIoError([&] { OpenAsItIs(EditorMode::Change); }, IoCode::AccessDenied,
                io_place::kEventReplaceCreate);
  EXPECT_EQ(Dat(), "");
  EXPECT_EQ(refuse.Failed(), 1);
}

TEST_F(SetupTest, MissingWorkDirIsPathNotFound) {
  editor = std::make_unique<TEventEditor>(boxes, wait);
  ExpectIoError([&] { opened = editor->Setup(EditorMode::Change, dir.File("gone")); },
                IoCode::PathNotFound, io_place::kEventReplaceCreate);
}

TEST_F(SetupTest, RegularFileIsTakenUnchanged) {
  const std::string withTab = EventLine("01", "02", "1990", "Geburtstag", "Tab\there");
  Open(EditorMode::Change, kOma + kOpa + withTab);
  EXPECT_EQ(Dat(), kOma + kOpa + withTab);
  EXPECT_FALSE(editor->FileRewritten());
  EXPECT_FALSE(std::filesystem::exists(dir.File("EREIGNIS.TMP")));
  EXPECT_EQ(editor->ScrollHigh(), 3);
  EXPECT_EQ(Date(), "06.11.1950");
  EXPECT_EQ(Name(), "Oma" + std::string(33, ' '));
  EXPECT_EQ(Event(), "Geburtstag" + std::string(22, ' '));
  EXPECT_FALSE(editor->IsModified(EditorField::Date));
  EXPECT_TRUE(opened);
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_FALSE(std::filesystem::exists(dir.File("EREIGNIS.BAK")));
}

TEST_F(SetupTest, YearZeroShowsAsFourBlanks) {
  Open(EditorMode::Change, kOpa);
  EXPECT_EQ(Date(), "07.03.    ");
}

TEST_F(SetupTest, NewModeStartsWithEmptyFieldsOverTheWholeRange) {
  Open(EditorMode::New, kOma + kOpa);
  EXPECT_EQ(Date(), "");
  EXPECT_EQ(Name(), "");
  EXPECT_EQ(Event(), "");
  EXPECT_EQ(editor->ScrollHigh(), 2);
  EXPECT_FALSE(editor->FieldsReadOnly());
  EXPECT_FALSE(editor->HasSearch());
}

TEST_F(SetupTest, DeleteModeFieldsCannotBeEdited) {
  Open(EditorMode::Delete, kOma + kOpa);
  EXPECT_TRUE(editor->FieldsReadOnly());
  Type("1.1.2000", "Jemand");
  EXPECT_FALSE(editor->IsModified(EditorField::Date));
  EXPECT_EQ(Date(), "06.11.1950");
}

// Every file that is not a sequence of 82-byte lines ended by CR LF is read as text lines and
// rewritten, one record per line, padded with blanks; EREIGNIS.TMP holds the same.
struct IrregularCase {
  const char* name;
  std::string file;
  std::string expected;
};

void PrintTo(const IrregularCase& c, std::ostream* out) {
  *out << c.name;
}

class IrregularFileTest : public EditorTest, public ::testing::WithParamInterface<IrregularCase> {};

TEST_P(IrregularFileTest, IsRewrittenAsOneRecordPerLine) {
  const IrregularCase& c = GetParam();
  Open(EditorMode::Change, c.file);
  EXPECT_EQ(Dat(), c.expected);
  EXPECT_EQ(Tmp(), c.expected);
  EXPECT_EQ(editor->ScrollHigh(), static_cast<std::int32_t>(c.expected.size() / 82));
  EXPECT_TRUE(editor->FileRewritten());
  // Nothing was cut: no box, no copy.
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_FALSE(std::filesystem::exists(dir.File("EREIGNIS.BAK")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("EREIGNIS.UTF8.BAK")));
}

const std::string kShortOma = "11 06 1950 Geburtstag                       Oma";
const std::string kShortOpa = "03 07 0000 Hochzeitstag                     Oma und Opa";

INSTANTIATE_TEST_SUITE_P(
    Normalise, IrregularFileTest,
    ::testing::Values(
        // A file shorter than one record: its one line is kept.
        IrregularCase{"OneShortLine", kShortOma + "\r\n", PaddedLine(kShortOma)},
        IrregularCase{"OneShortLineWithoutLineEnd", kShortOma, PaddedLine(kShortOma)},
        // Names without trailing blanks, as written by hand; a full name stays whole.
        IrregularCase{"ShortNames",
                      kShortOma + "\r\n" + kShortOpa + "\r\n" + kOma.substr(0, 44) +
                          std::string(36, 'N') + "\r\n",
                      PaddedLine(kShortOma) + PaddedLine(kShortOpa) + kOma.substr(0, 44) +
                          std::string(36, 'N') + "\r\n"},
        // The first record is regular; only a later one is short.
        IrregularCase{"RegularFirstShortLater", kOma + kShortOpa + "\r\n" + kOma,
                      kOma + PaddedLine(kShortOpa) + kOma},
        // 82-byte records but one ends in LF CR: read as lines, not as shifted records.
        IrregularCase{"RecordNotEndingInCrLf", kOma + kOpa.substr(0, 80) + "\n\r" + kOma,
                      kOma + kOpa + PaddedLine("") + kOma},
        // A CR inside columns 1 to 80 of a later record ends a line there.
        IrregularCase{"CrInsideARecord", kOma + kOpa.substr(0, 20) + "\r" + kOpa.substr(21),
                      kOma + PaddedLine(kOpa.substr(0, 20)) + PaddedLine(kOpa.substr(21, 59))},
        // Lines ended by a LF alone count as lines, as the scan reads them.
        IrregularCase{"LfLineEnds", kShortOma + "\n" + kShortOpa + "\n",
                      PaddedLine(kShortOma) + PaddedLine(kShortOpa)},
        // A size that is not a multiple of 82: a last line without its line end.
        IrregularCase{"LastLineWithoutLineEnd", kOma + kOpa.substr(0, 80), kOma + kOpa},
        // Padding from the end of the line: a tab inside the name keeps the rest of the name,
        // and no NUL is written where the line ended.
        IrregularCase{"TabInsideTheName", kShortOma + "\tund Tante\r\n",
                      PaddedLine(kShortOma + "\tund Tante")},
        IrregularCase{"LineShorterThanTheDate", "11 06\r\n", PaddedLine("11 06")},
        // Nothing before a Ctrl-Z: as an empty file.
        IrregularCase{"OnlyCtrlZ", "\x1A", kDefaultEventBytes},
        // A Ctrl-Z that only ends the file, as DOS editors wrote it, hides nothing.
        IrregularCase{"CtrlZAtTheEnd", kShortOma + "\r\n\x1A", PaddedLine(kShortOma)},
        // A line of exactly 80 characters fills its record.
        IrregularCase{"EightyCharactersEndedByLf", kOma.substr(0, 80) + "\n", kOma},
        // Windows-1252 umlauts, alone between ASCII letters, are no UTF-8.
        IrregularCase{"Windows1252Umlauts", kShortOma + " und J\xFCrgen M\xFCller\n",
                      PaddedLine(kShortOma + " und J\xFCrgen M\xFCller")}),
    [](const auto& c) { return std::string(c.param.name); });

// A line that the records cannot hold whole: the file is kept as it was in EREIGNIS.BAK, replaced
// whole and written before EREIGNIS.DAT, and one box says so once the new file is in place.
struct CutCase {
  const char* name;
  std::string file;
  std::string expected;
};

void PrintTo(const CutCase& c, std::ostream* out) {
  *out << c.name;
}

class CutFileTest : public EditorTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(CutFileTest, IsKeptInTheBackupAndSaidSoOnce) {
  const CutCase& c = GetParam();
  dir.Write("EREIGNIS.BAK", "eine alte Kopie");
  std::vector<std::string> datAtBox;
  boxes.onShow = [&](const ScriptedBoxes::Box&) { datAtBox.push_back(Dat()); };
  Open(EditorMode::Change, c.file);
  EXPECT_TRUE(opened);
  EXPECT_EQ(dir.Read("EREIGNIS.BAK"), c.file);
  EXPECT_EQ(Dat(), c.expected);
  EXPECT_EQ(Tmp(), c.expected);
  EXPECT_FALSE(std::filesystem::exists(dir.File("EREIGNIS.UTF8.BAK")));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].caption, "Ereignisse");
  EXPECT_EQ(boxes.boxes[0].text,
            "EREIGNIS.DAT enthielt Zeilen, die nicht ganz erhalten bleiben konnten. Die alte "
            "Datei bleibt als EREIGNIS.BAK erhalten.");
  EXPECT_EQ(boxes.boxes[0].buttons, BoxButtons::Ok);
  EXPECT_EQ(boxes.boxes[0].owner, BoxOwner::Focus);
  EXPECT_EQ(boxes.beeps, std::vector<BeepKind>{BeepKind::Exclamation});
  EXPECT_EQ(datAtBox, std::vector<std::string>{c.expected});
  EXPECT_EQ(editor->ScrollHigh(), static_cast<std::int32_t>(c.expected.size() / 82));
}

INSTANTIATE_TEST_SUITE_P(
    Cut, CutFileTest,
    ::testing::Values(
        CutCase{"LongLine", kOma + kShortOma + std::string(500, 'x') + "\r\n" + kOpa,
                kOma + PaddedLine((kShortOma + std::string(500, 'x')).substr(0, 80)) + kOpa},
        CutCase{"EightyOneCharacters", kOma.substr(0, 80) + "!\n", kOma},
        CutCase{"LinesAfterCtrlZ", kOma + "\x1A" + kOpa, kOma},
        CutCase{"CtrlZInsideALine", kShortOma + "\x1A und Tante\r\n", PaddedLine(kShortOma)},
        CutCase{"NothingButDataAfterCtrlZ", "\x1A" + kOma, kDefaultEventBytes}),
    [](const auto& c) { return std::string(c.param.name); });

// "Jürgen Müller-Lüdenscheid Größenwahn", 36 characters, 41 bytes in UTF-8.
const std::string kLongNameUtf8 =
    "J\xC3\xBCrgen M\xC3\xBCller-L\xC3\xBC"
    "denscheid Gr\xC3\xB6\xC3\x9F"
    "enwahn";
const std::string kLongNameCp1252 =
    "J\xFCrgen M\xFCller-L\xFC"
    "denscheid Gr\xF6\xDF"
    "enwahn";

// A line as a UTF-8 editor lays it out, which counts columns in characters: the fields of
// EventLine, the event text filled up to 32 characters.
std::string Utf8Line(const std::string& dateColumns, const std::string& occasion,
                     std::size_t occasionChars, const std::string& name) {
  return dateColumns + " " + occasion + std::string(32 - occasionChars, ' ') + " " + name + "\n";
}

const std::string kUtf8Question =
    "EREIGNIS.DAT ist in UTF-8 gespeichert. Jetzt in Windows-1252 umwandeln? Das Original bleibt "
    "als EREIGNIS.UTF8.BAK erhalten.";

TEST_F(SetupTest, Utf8LinesAreConvertedWhenTheUserAgreesKeepingTheOriginal) {
  // Saved by a UTF-8 editor; the last line appended with echo, in Windows-1252 like the first.
  const std::string windows = EventLine("11", "06", "1950", "Geburtstag", "J\xFCrgen");
  const std::string file =
      windows + Utf8Line("05 15 1950", "Geburtstag", 10, kLongNameUtf8) +
      Utf8Line("03 21 0000", "Jubil\xC3\xA4um", 8, "Gro\xC3\x9Fmutter \xC5\x81ucja") +
      "12 24 0000 " + test::Padded("Weihnachten", 32) + " Fr\xE4nzi\n";
  dir.Write("EREIGNIS.DAT", file);
  std::vector<std::string> datAtBox;
  boxes.onShow = [&](const ScriptedBoxes::Box&) {
    datAtBox.push_back(Dat());
    EXPECT_FALSE(std::filesystem::exists(dir.File("EREIGNIS.UTF8.BAK")));
  };
  OpenAsItIs(EditorMode::Change);

  EXPECT_TRUE(opened);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].caption, "Zeichensatz");
  EXPECT_EQ(boxes.boxes[0].text, kUtf8Question);
  EXPECT_EQ(boxes.boxes[0].buttons, BoxButtons::YesNo);
  EXPECT_EQ(boxes.boxes[0].owner, BoxOwner::Focus);
  EXPECT_EQ(boxes.beeps, std::vector<BeepKind>{BeepKind::Question});
  EXPECT_EQ(datAtBox, std::vector<std::string>{file}) << "written before the answer";

  EXPECT_EQ(dir.Read("EREIGNIS.UTF8.BAK"), file);
  // Every field in its columns, the long name whole: the records a Windows-1252 file holds.
  const std::string expected = windows +
                               EventLine("05", "15", "1950", "Geburtstag", kLongNameCp1252) +
                               EventLine("03", "21", "0000", "Jubil\xE4um", "Gro\xDFmutter Lucja") +
                               EventLine("12", "24", "0000", "Weihnachten", "Fr\xE4nzi");
  EXPECT_EQ(Dat(), expected);
  EXPECT_FALSE(std::filesystem::exists(dir.File("EREIGNIS.BAK"))) << "nothing was cut";
  EXPECT_TRUE(editor->FileRewritten());
  To(2);
  EXPECT_EQ(Name(), kLongNameCp1252);
}

TEST_F(SetupTest, Utf8FileInRecordFormIsConvertedToo) {
  // 82 bytes a line, but the name is one character short of its field.
  const std::string line = "05 15 1950 Geburtstag" + std::string(22, ' ') + " M\xC3\xBCller" +
                           std::string(29, ' ') + "\r\n";
  ASSERT_EQ(line.size(), 82u);
  Open(EditorMode::Change, line + line);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].caption, "Zeichensatz");
  const std::string converted = EventLine("05", "15", "1950", "Geburtstag", "M\xFCller");
  EXPECT_EQ(Dat(), converted + converted);
  EXPECT_EQ(dir.Read("EREIGNIS.UTF8.BAK"), line + line);
}

TEST_F(SetupTest, Utf8LineLongerThanARecordEvenConvertedIsKeptInBothCopies) {
  const std::string longName = kLongNameUtf8 + " und Tante \xC3\x84nne";
  const std::string file = Utf8Line("05 15 1950", "Geburtstag", 10, longName);
  Open(EditorMode::Change, file);
  EXPECT_TRUE(opened);
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[0].caption, "Zeichensatz");
  EXPECT_EQ(boxes.boxes[1].caption, "Ereignisse");
  EXPECT_EQ(boxes.beeps, (std::vector<BeepKind>{BeepKind::Question, BeepKind::Exclamation}));
  EXPECT_EQ(dir.Read("EREIGNIS.UTF8.BAK"), file);
  // The copy of the cut is of the converted file, which it was cut from.
  const std::string converted = "05 15 1950 Geburtstag" + std::string(22, ' ') + " " +
                                kLongNameCp1252 + " und Tante \xC4nne\n";
  EXPECT_EQ(dir.Read("EREIGNIS.BAK"), converted);
  EXPECT_EQ(Dat(), EventLine("05", "15", "1950", "Geburtstag", kLongNameCp1252));
}

// No: the editor does not open, and nothing is written, not even what the normalisation alone
// would write.
TEST_F(SetupTest, Utf8FileIsLeftAsItIsWhenTheUserSaysNo) {
  const std::string file = Utf8Line("05 15 1950", "Geburtstag", 10, kLongNameUtf8) + "\x1A" + kOma;
  boxes.answers = {BoxAnswer::No};
  Open(EditorMode::Change, file);
  EXPECT_FALSE(opened);
  EXPECT_TRUE(editor->Closed());
  EXPECT_FALSE(editor->FileRewritten());
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].caption, "Zeichensatz");
  EXPECT_EQ(Dat(), file);
  for (const char* name : {"EREIGNIS.TMP", "EREIGNIS.BAK", "EREIGNIS.UTF8.BAK"}) {
    EXPECT_FALSE(std::filesystem::exists(dir.File(name))) << name;
  }
  EXPECT_TRUE(editor->ScrollMoved(ScrollAction::LineDown, 0).closed);
  EXPECT_TRUE(editor->CommitChanges().closed);
  EXPECT_EQ(Dat(), file);
}

TEST_F(SetupTest, NormalisedFileShowsItsFirstLine) {
  Open(EditorMode::Change, kShortOma + "\n");
  EXPECT_EQ(Date(), "06.11.1950");
  EXPECT_EQ(Name(), "Oma" + std::string(33, ' '));
}

// The scroll range and position are 32-bit: more than 32,767 records.
TEST_F(SetupTest, RangeHoldsMoreRecordsThanSixteenBits) {
  Open(EditorMode::Change, Joined(NumberedLines(40000)));
  EXPECT_EQ(editor->ScrollHigh(), 40000);
  To(40000);
  EXPECT_EQ(editor->ScrollPosition(), 40000);
  EXPECT_EQ(editor->CurrentIndex(), 40000);
  EXPECT_EQ(Name(), "Name40000" + std::string(27, ' '));
  editor->ScrollMoved(ScrollAction::PageUp, 0);
  EXPECT_EQ(editor->CurrentIndex(), 39990);
  EXPECT_EQ(Name(), "Name39990" + std::string(27, ' '));
  editor->ScrollMoved(ScrollAction::Top, 0);
  editor->ScrollMoved(ScrollAction::Bottom, 0);
  EXPECT_EQ(editor->CurrentIndex(), 40000);
}

}  // namespace
}  // namespace jb::test
