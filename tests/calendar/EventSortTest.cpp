// The sort of the event file: one stable sort in memory that gives what bubble passes alternating
// between EREIGNIS.TMP and EREIGNIS.DAT give, both files byte for byte.

#include "calendar/EventSort.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/IoError.h"
#include "calendar/EventStore.h"
#include "tests/fakes/ExpectIoError.h"
#include "tests/fakes/TempDir.h"

namespace jb {
namespace {

using test::ExpectIoError;

constexpr std::size_t kSize = kEventRecordSize;

// The reference: the passes, written out literally over the two files' bytes. One pass: create the
// target anew, hold the first record of the source; a record whose key is less than the held one's
// is written at once (and the pass is not clean), otherwise the held record is written and the
// new one held; at the end the held record is written. The first pass goes from EREIGNIS.TMP to
// EREIGNIS.DAT, the directions alternate, and the passes stop after a clean pass that wrote
// EREIGNIS.DAT.
struct TwoFiles {
  std::string dat;
  std::string tmp;
};

bool KeyLess(const std::string& a, const std::string& b) {
  // MonthDigits (columns 1-2), then DayDigits (columns 4-5), as strings of character codes.
  const int month = std::memcmp(a.data(), b.data(), 2);
  if (month != 0) {
    return month < 0;
  }
  return std::memcmp(a.data() + 3, b.data() + 3, 2) < 0;
}

TwoFiles LiteralPasses(const std::string& tmpBefore, const std::string& datBefore) {
  TwoFiles files{datBefore, tmpBefore};
  bool toDat = true;
  for (;;) {
    const std::string source = toDat ? files.tmp : files.dat;
    std::string target;
    bool clean = true;
    const std::size_t count = source.size() / kSize;
    if (count > 0) {
      std::string held = source.substr(0, kSize);
      for (std::size_t i = 1; i < count; ++i) {
        const std::string record = source.substr(i * kSize, kSize);
        if (KeyLess(record, held)) {
          target += record;
          clean = false;
        } else {
          target += held;
          held = record;
        }
      }
      target += held;
    }
    (toDat ? files.dat : files.tmp) = target;
    if (clean && toDat) {
      return files;
    }
    toDat = !toDat;
  }
}

// Columns 1 to 5 from digits, blanks, letters and bytes of 128 and above, few enough that equal
// keys are common; the rest names the record so that any reordering shows.
std::string RandomFile(std::mt19937& random, std::size_t count) {
  static const std::string kKeyBytes = std::string("0129 aZ") + "\x80\xC4\xE4\xFF";
  std::uniform_int_distribution<std::size_t> pick(0, kKeyBytes.size() - 1);
  std::uniform_int_distribution<int> any(128, 255);
  std::string file;
  for (std::size_t i = 0; i < count; ++i) {
    std::string record(kSize, ' ');
    for (std::size_t c = 0; c < 5; ++c) {
      record[c] = random() % 8 == 0 ? static_cast<char>(any(random)) : kKeyBytes[pick(random)];
    }
    const std::string id = "record " + std::to_string(i);
    record.replace(44, id.size(), id);
    record[80] = '\r';
    record[81] = '\n';
    file += record;
  }
  return file;
}

std::vector<TEventRecord> Records(const std::string& file) {
  std::vector<TEventRecord> records;
  for (std::size_t at = 0; at + kSize <= file.size(); at += kSize) {
    records.push_back(EventRecordFromBytes(std::string_view(file).substr(at, kSize)));
  }
  return records;
}

// Each form of the sort (records, a sorted copy of bytes, bytes sorted where they stand) against
// the passes. In some files one key column holds the same byte throughout, which the sort passes
// over; some files are longer; some end in a part shorter than a record, which the forms over
// bytes leave out.
TEST(SortEventRecords, GivesTheResultOfThePasses) {
  std::mt19937 random(20011);
  for (int round = 0; round < 2000; ++round) {
    const std::size_t count = round % 100 == 0 ? 400 + random() % 200 : random() % 60;
    std::string file = RandomFile(random, count);
    if (round % 4 == 1) {
      const std::size_t column = std::array<std::size_t, 4>{0, 1, 3, 4}[random() % 4];
      for (std::size_t at = column; at < file.size(); at += kSize) {
        file[at] = '1';
      }
    }
    const std::string tail = round % 3 == 0 ? std::string(1 + random() % 81, 'x') : "";
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string expected = LiteralPasses(file, "").dat;

    std::vector<TEventRecord> records = Records(file);
    SortEventRecords(records);
    ASSERT_EQ(EventRecordsBytes(records), expected);
    ASSERT_EQ(SortedEventBytes(file + tail), expected);
    std::string inPlace = file + tail;
    SortEventBytesInPlace(inPlace);
    ASSERT_EQ(inPlace, expected);
  }
}

// Differential test of the file step: EREIGNIS.DAT and EREIGNIS.TMP end as the passes left them.
TEST(SortEventFile, LeavesBothFilesAsThePassesDid) {
  std::mt19937 random(1995);
  test::TempDir dir;
  for (int round = 0; round < 150; ++round) {
    const std::string tmp = RandomFile(random, random() % 40);
    const std::string oldDat = RandomFile(random, 3);
    SCOPED_TRACE("round " + std::to_string(round));
    dir.Write("EREIGNIS.TMP", tmp);
    dir.Write("EREIGNIS.DAT", oldDat);
    SortEventFile(dir.Path());
    const TwoFiles expected = LiteralPasses(tmp, oldDat);
    ASSERT_EQ(dir.Read("EREIGNIS.DAT"), expected.dat);
    ASSERT_EQ(dir.Read("EREIGNIS.TMP"), expected.tmp);
  }
}

std::string Keyed(const char* monthDay, const char* id) {
  std::string record(kSize, ' ');
  std::memcpy(record.data(), monthDay, 5);
  record.replace(44, std::strlen(id), id);
  record[80] = '\r';
  record[81] = '\n';
  return record;
}

TEST(SortEventRecords, MonthThenDayAsUnsignedBytesStably) {
  const std::string file = Keyed("12 01", "a") + Keyed("01 31", "b") +
                           Keyed(
                               "\xC4"
                               "1 01",
                               "c") +
                           Keyed("01 02", "d") + Keyed("01 31", "e") + Keyed("  05", "f") +
                           Keyed("01 02", "g");
  std::vector<TEventRecord> records = Records(file);
  SortEventRecords(records);
  EXPECT_EQ(EventRecordsBytes(records), Keyed("  05", "f") + Keyed("01 02", "d") +
                                            Keyed("01 02", "g") + Keyed("01 31", "b") +
                                            Keyed("01 31", "e") + Keyed("12 01", "a") +
                                            Keyed("\xC4"
                                                  "1 01",
                                                  "c"));
}

TEST(SortEventFile, EmptyScratchFileGivesEmptyFiles) {
  test::TempDir dir;
  dir.Write("EREIGNIS.TMP", "");
  dir.Write("EREIGNIS.DAT", Keyed("01 01", "old"));
  SortEventFile(dir.Path());
  EXPECT_EQ(dir.Read("EREIGNIS.DAT"), "");
  EXPECT_EQ(dir.Read("EREIGNIS.TMP"), "");
}

TEST(SortEventFile, IncompleteScratchRecordIsAReadErrorAndNothingIsReplaced) {
  test::TempDir dir;
  dir.Write("EREIGNIS.TMP", Keyed("02 01", "x") + "02 02 half");
  dir.Write("EREIGNIS.DAT", Keyed("01 01", "old"));
  ExpectIoError([&] { SortEventFile(dir.Path()); }, IoCode::ReadError, io_place::kTempRead);
  EXPECT_EQ(dir.Read("EREIGNIS.DAT"), Keyed("01 01", "old"));
}

TEST(SortEventFile, MissingScratchFileIsFileNotFound) {
  test::TempDir dir;
  ExpectIoError([&] { SortEventFile(dir.Path()); }, IoCode::FileNotFound, io_place::kTempOpen);
}

}  // namespace
}  // namespace jb
