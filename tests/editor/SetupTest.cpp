// Loading: the default event of a missing or empty file, the normalisation of every file that is
// not in the regular form, and what the fields show after Setup.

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
  ExpectIoError([&] { editor->Setup(EditorMode::Change, dir.File("gone")); }, IoCode::PathNotFound,
                io_place::kEventReplaceCreate);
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
  EXPECT_TRUE(boxes.boxes.empty());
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
        IrregularCase{"OnlyCtrlZ", "\x1A", kDefaultEventBytes}),
    [](const auto& c) { return std::string(c.param.name); });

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
