// The change table, and the commit's application of it to the bytes of EREIGNIS.DAT.

#include "editor/ChangeTable.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/fakes/EventLine.h"

namespace jb::test {
namespace {

std::string Line(const char* name) {
  return EventLine("01", "02", "1950", "Geburtstag", name);
}

const std::string kA = Line("Anna");
const std::string kB = Line("Bert");
const std::string kC = Line("Cleo");
const std::string kFile = kA + kB + kC;

TEST(ChangeTable, KeepsTheEntriesInOrderAndFindsTheNewestOfAKey) {
  ChangeTable table;
  EXPECT_EQ(table.Newest(1), nullptr);
  EXPECT_FALSE(table.Append(2, EventRecordFromBytes(kA)));
  EXPECT_FALSE(table.Append(1, EventRecordFromBytes(kB)));
  EXPECT_FALSE(table.Append(2, EventRecordFromBytes(kC)));
  EXPECT_EQ(table.Count(), 3);
  EXPECT_EQ(table.Entry(1).Key, 2);
  EXPECT_EQ(table.Entry(2).Key, 1);
  ASSERT_NE(table.Newest(2), nullptr);
  EXPECT_EQ(EventRecordBytes(table.Newest(2)->Rec), kC);
  EXPECT_EQ(EventRecordBytes(table.Newest(1)->Rec), kB);
  EXPECT_EQ(table.Newest(3), nullptr);
  table.Clear();
  EXPECT_EQ(table.Count(), 0);
  EXPECT_EQ(table.Newest(2), nullptr);
}

TEST(ChangeTable, TheHundredthEntryFillsIt) {
  ChangeTable table;
  for (int i = 1; i < ChangeTable::kCapacity; ++i) {
    ASSERT_FALSE(table.Append(i, EventRecordFromBytes(kA))) << i;
  }
  EXPECT_FALSE(table.Full());
  EXPECT_TRUE(table.Append(ChangeTable::kCapacity, EventRecordFromBytes(kB)));
  EXPECT_TRUE(table.Full());
  EXPECT_EQ(EventRecordBytes(table.Entry(ChangeTable::kCapacity).Rec), kB);
}

struct ApplyCase {
  const char* name;
  EditorMode mode;
  std::string before;
  std::vector<std::pair<std::int32_t, std::string>> entries;  // key and record, oldest first
  std::optional<std::int32_t> deleted;
  std::string after;
};

void PrintTo(const ApplyCase& c, std::ostream* out) {
  *out << c.name;
}

const std::string kA2 = Line("Anna Maria");
const std::string kB2 = Line("Bertram");
const std::string kB3 = Line("Berti");
const std::string kC2 = Line("Cleopatra");
const std::string kNew1 = Line("Dora");
const std::string kNew1b = Line("Doris");
const std::string kNew2 = Line("Emil");

const ApplyCase kApplies[] = {
    {"NoChanges", EditorMode::Change, kFile, {}, std::nullopt, kFile},
    {"OneChange", EditorMode::Change, kFile, {{2, kB2}}, std::nullopt, kA + kB2 + kC},
    {"NewestOfOneRecordWins",
     EditorMode::Change,
     kFile,
     {{2, kB2}, {2, kB3}},
     std::nullopt,
     kA + kB3 + kC},
    {"OlderEntryAfterAnotherRecordsStillLoses",
     EditorMode::Change,
     kFile,
     {{3, kC2}, {1, kA2}, {3, kC}, {2, kB2}, {3, kC2}},
     std::nullopt,
     kA2 + kB2 + kC2},
    {"FirstAndLastRecord",
     EditorMode::Change,
     kFile,
     {{1, kA2}, {3, kC2}},
     std::nullopt,
     kA2 + kB + kC2},
    {"KeysOutsideTheFileAreNoRecords",
     EditorMode::Change,
     kFile,
     {{0, kA2}, {4, kB2}, {-1, kC2}},
     std::nullopt,
     kFile},
    {"Deletion", EditorMode::Delete, kFile, {}, 2, kA + kC},
    {"DeletionOfTheFirst", EditorMode::Delete, kFile, {}, 1, kB + kC},
    {"DeletionOfTheLast", EditorMode::Delete, kFile, {}, 3, kA + kB},
    {"DeletionOfTheOnlyRecord", EditorMode::Delete, kA, {}, 1, ""},
    {"DeletionOutsideTheFile", EditorMode::Delete, kFile, {}, 4, kFile},
    {"DeletionOfNumberZero", EditorMode::Delete, kFile, {}, 0, kFile},
    // The changes first, each by the number the record has in the file, then the deletion.
    {"ChangedRecordIsDeleted", EditorMode::Delete, kFile, {{2, kB2}}, 2, kA + kC},
    {"ChangeBehindTheDeletedRecord", EditorMode::Delete, kFile, {{3, kC2}}, 1, kB + kC2},
    {"NewRecord", EditorMode::New, kFile, {{1, kNew1}}, std::nullopt, kFile + kNew1},
    // In ModeNew the keys number the new events: the file's records stay as they are.
    {"NewRecordsInTheOrderOfTheirNumberEachOnce",
     EditorMode::New,
     kFile,
     {{1, kNew1}, {2, kNew2}, {1, kNew1b}},
     std::nullopt,
     kFile + kNew1b + kNew2},
    {"NewRecordOfManyVersions",
     EditorMode::New,
     kFile,
     {{1, kNew1}, {1, kNew1b}, {1, kNew1}},
     std::nullopt,
     kFile + kNew1},
    {"NewRecordIntoAnEmptyFile", EditorMode::New, "", {{1, kNew1}}, std::nullopt, kNew1},
    // Only whole records count.
    {"TrailingPartIsDropped",
     EditorMode::Change,
     kFile + kA.substr(0, 40),
     {{3, kC2}},
     std::nullopt,
     kA + kB + kC2},
    {"TrailingPartIsNoRecordToChange",
     EditorMode::Change,
     kA + kB.substr(0, 81),
     {{2, kB2}},
     std::nullopt,
     kA},
    {"TrailingPartIsDroppedBeforeNewRecords",
     EditorMode::New,
     kA + "\r\n",
     {{1, kNew1}},
     std::nullopt,
     kA + kNew1},
};

class ApplyChangesTest : public ::testing::TestWithParam<ApplyCase> {};

TEST_P(ApplyChangesTest, GivesTheBytesTheCommitSorts) {
  const ApplyCase& c = GetParam();
  ChangeTable table;
  for (const auto& [key, record] : c.entries) {
    table.Append(key, EventRecordFromBytes(record));
  }
  EXPECT_EQ(ApplyChanges(c.before, table, c.mode, c.deleted), c.after);
}

INSTANTIATE_TEST_SUITE_P(Cases, ApplyChangesTest, ::testing::ValuesIn(kApplies),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace jb::test
