/*
 * Checks reading an event file as records of 82 bytes, 80 columns followed by CR LF. Open answers
 * false on failure, while OpenOrThrow and the reads throw an IoError that carries the place of the
 * failing operation. ReadRecord, ReadNext and Seek share one read position, which AtEnd looks at
 * and IsRegularForm returns to the start after its scan. The fixture gives every test a temporary
 * directory and three sample records.
 */
#include "calendar/EventFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fakes/EventLine.h"
#include "tests/fakes/EventRecords.h"
#include "tests/fakes/ExpectIoError.h"
#include "tests/fakes/NotRegularFiles.h"
#include "tests/fakes/TempDir.h"

namespace jb {
namespace {

using test::Bytes;
using test::EventLine;
using test::ExpectIoError;
using test::Joined;

// The strings are built with explicit lengths because the fields follow one another in the record
// without a terminating NUL.
TEST(EventRecord, FieldsSitInTheirColumns) {
  const std::string line = EventLine(1, 2, "2001", "ein Ende", "die Odyssee");
  const TEventRecord record = EventRecordFromBytes(line);
  EXPECT_EQ(std::string(record.MonthDigits.data(), 2), "01");
  EXPECT_EQ(std::string(record.DayDigits.data(), 2), "02");
  EXPECT_EQ(std::string(record.YearDigits.data(), 4), "2001");
  EXPECT_EQ(std::string(record.Occasion.data(), 8), "ein Ende");
  EXPECT_EQ(std::string(record.Name.data(), 11), "die Odyssee");
  EXPECT_EQ(Bytes(record), line);
  EXPECT_EQ(Bytes(BlankEventRecord()), std::string(80, ' ') + "\r\n");
}

class EventFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    records = {EventLine(1, 2, "1950", "Geburtstag", "Oma"),
               EventLine(3, 7, "    ", "Hochzeitstag", "Oma und Opa"),
               EventLine(12, 24, "0000", "Heiligabend", "Alle")};
  }
  test::TempDir dir;
  std::vector<std::string> records;
};

TEST_F(EventFileTest, ReadsRecordsByNumberAndInTurn) {
  dir.Write("EREIGNIS.DAT", Joined(records));
  EventFile file;
  ASSERT_TRUE(file.Open(dir.File("EREIGNIS.DAT")));
  EXPECT_EQ(file.RecordCount(), 3);
  // Numbers count from 0, so this is the second record. The read leaves the position right behind
  // it, which is why ReadNext then gives records[2].
  EXPECT_EQ(Bytes(file.ReadRecord(1)), records[1]);
  EXPECT_EQ(Bytes(file.ReadNext()), records[2]);
  EXPECT_TRUE(file.AtEnd());
  file.Seek(0);
  for (const auto& expected : records) {
    ASSERT_FALSE(file.AtEnd());
    EXPECT_EQ(Bytes(file.ReadNext()), expected);
  }
  EXPECT_TRUE(file.AtEnd());
  file.Close();
  EXPECT_FALSE(file.IsOpen());
}

TEST_F(EventFileTest, AnIncompleteLastRecordIsAReadError) {
  dir.Write("EREIGNIS.TMP", Joined(records) + "01 01 1999 short\r\n");
  // The three places belong to reading, sizing and closing, and an error names the one whose
  // operation failed, here kTempRead.
  EventFile file({io_place::kTempRead, io_place::kTempSize, io_place::kTempClose});
  ASSERT_TRUE(file.Open(dir.File("EREIGNIS.TMP")));
  EXPECT_EQ(file.RecordCount(), 3);  // the trailing part is no record
  // The file has 3 * 82 + 18 = 264 bytes. Position 3 is byte 246, so AtEnd is still false although
  // RecordCount is 3; a loop that runs until AtEnd meets the error instead of silently losing the
  // 18 bytes.
  file.Seek(3);
  ASSERT_FALSE(file.AtEnd());
  ExpectIoError([&] { file.ReadNext(); }, IoCode::ReadError, io_place::kTempRead);
}

TEST_F(EventFileTest, OpenFailures) {
  EventFile file;
  // Cleared first, so that an ENOENT left over from an earlier call cannot satisfy the check
  // below.
  errno = 0;
  EXPECT_FALSE(file.Open(dir.File("EREIGNIS.DAT")));
  EXPECT_EQ(errno, ENOENT);
  try {
    file.OpenOrThrow(dir.File("EREIGNIS.DAT"), io_place::kEventOpen);
    FAIL() << "a missing file was opened";
  } catch (const IoError& error) {
    EXPECT_EQ(FatalMessage(error), "Runtime error 2 at 0002:0001.");
  }
}

// Anything but a regular file cannot be opened, as a directory cannot: a FIFO would hang the open,
// a link to /dev/zero would count no records and read zeros for ever.
TEST_F(EventFileTest, AnEventFileThatIsNoRegularFileCannotBeOpened) {
  using namespace test::not_regular;
  const std::string path = dir.File("EREIGNIS.DAT");
  for (const test::NotRegularFile& kind : {kDirectory, kFifo, kLinkToDevZero}) {
    SCOPED_TRACE(kind.name);
    // All kinds use the same path, so the previous one has to go first. For the link this removes
    // the link itself, not the device it points to.
    std::filesystem::remove_all(path);
    kind.make(path);
    EventFile file;
    EXPECT_FALSE(file.Open(path));
    EXPECT_FALSE(file.IsOpen());
    try {
      file.OpenOrThrow(path, io_place::kEventOpen);
      FAIL() << "opened";
    } catch (const IoError& error) {
      EXPECT_EQ(FatalMessage(error), "Runtime error 5 at 0002:0001.");
    }
  }
}

TEST_F(EventFileTest, RecognisesTheRegularForm) {
  const std::string regular = Joined(records);
  std::string lfInside = regular;
  // Byte 40 of the second record. This and the next three changes keep the file's length, so only
  // a look at the contents can find them.
  lfInside[82 + 40] = '\n';
  std::string crInside = regular;
  crInside[5] = '\r';
  std::string swappedEnd = regular;
  std::swap(swappedEnd[82 + 80], swappedEnd[82 + 81]);
  std::string lineEndLost = regular;
  lineEndLost[2 * 82 + 80] = ' ';
  std::string large;
  // 1500 records are 123000 bytes, and largeBrokenAtEnd differs in the very last one, so a check
  // that stopped after its first block would miss it.
  for (int i = 0; i < 1500; ++i) {  // more than the check reads at once
    large += records[static_cast<std::size_t>(i) % 3];
  }
  std::string largeBrokenAtEnd = large;
  largeBrokenAtEnd[large.size() - 1] = ' ';

  struct Case {
    const char* what;
    std::string bytes;
    bool regularForm;
  };
  const std::vector<Case> cases = {
      {"regular", regular, true},
      {"empty", "", true},
      {"one byte too many", regular + " ", false},
      {"a short record", regular.substr(0, 3 * 82 - 1), false},
      {"LF in the columns", lfInside, false},
      {"CR in the columns", crInside, false},
      {"LF CR", swappedEnd, false},
      {"no CR LF", lineEndLost, false},
      {"lines of other lengths", "01 01 2001 x y\r\n", false},
      {"large", large, true},
      {"large, last record broken", largeBrokenAtEnd, false},
  };
  for (const auto& c : cases) {
    dir.Write("EREIGNIS.DAT", c.bytes);
    EventFile file;
    ASSERT_TRUE(file.Open(dir.File("EREIGNIS.DAT")));
    EXPECT_EQ(file.IsRegularForm(), c.regularForm) << c.what;
    // Shorter files are left out because they hold no whole record to read.
    if (c.bytes.size() >= 82) {  // the check leaves the read position at the start
      EXPECT_EQ(Bytes(file.ReadNext()), c.bytes.substr(0, 82)) << c.what;
    }
  }
}

}  // namespace
}  // namespace jb
