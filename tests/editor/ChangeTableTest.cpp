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

// The date and occasion are fixed, so records built here differ in the name alone. ApplyChanges
// does not sort, so the equal dates do not matter: the expected bytes below follow file order.
std::string Line(const char* name) {
  return EventLine("01", "02", "1950", "Geburtstag", name);
}

const std::string kA = Line("Anna");
const std::string kB = Line("Bert");
const std::string kC = Line("Cleo");
// Must stay below the three records it joins, because objects at namespace scope in one source
// file are initialized from top to bottom. The same goes for kApplies further down, which copies
// all of these strings.
const std::string kFile = kA + kB + kC;

TEST(ChangeTable, KeepsTheEntriesInOrderAndFindsTheNewestOfAKey) {
  ChangeTable table;
  EXPECT_EQ(table.Newest(1), nullptr);
  // Append returns false as long as the table still has room. The result turns true with the entry
  // that fills it.
  EXPECT_FALSE(table.Append(2, EventRecordFromBytes(kA)));
  EXPECT_FALSE(table.Append(1, EventRecordFromBytes(kB)));
  EXPECT_FALSE(table.Append(2, EventRecordFromBytes(kC)));
  EXPECT_EQ(table.Count(), 3);
  // Entry counts from 1, so Entry(1) is the oldest entry. Key 2 sits at positions 1 and 3, and
  // Newest(2) must therefore give the record of position 3, which is kC.
  EXPECT_EQ(table.Entry(1).Key, 2);
  EXPECT_EQ(table.Entry(2).Key, 1);
  // An assertion that ends the test, since the next line dereferences the pointer.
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
  // Stops one short of the capacity: with 100 places it appends 99 entries, and each call must
  // still report room.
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
  // Number of the record to delete, counted from 1 in the file as it was before the commit. Empty
  // means that nothing is deleted.
  std::optional<std::int32_t> deleted;
  std::string after;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name in a
// failure instead of the raw bytes of the struct.
void PrintTo(const ApplyCase& c, std::ostream* out) {
  *out << c.name;
}

const std::string kA2 = Line("Anna Maria");
const std::string kB2 = Line("Bertram");
const std::string kB3 = Line("Berti");
const std::string kC2 = Line("Cleopatra");
const std::string kD = Line("Dora");
const std::string kD2 = Line("Doris");
const std::string kE = Line("Emil");

constexpr EditorMode kChange = EditorMode::Change;
constexpr EditorMode kDelete = EditorMode::Delete;
constexpr EditorMode kNew = EditorMode::New;
constexpr std::nullopt_t kNone = std::nullopt;

// Keys are record numbers counted from 1, and a key that meets no record is ignored. A record
// takes 82 bytes, which decides the trailing cases: 3 * 82 + 40 = 286 bytes hold three whole
// records, and 82 + 81 = 163 bytes hold only one, so the change with key 2 finds nothing to change
// and the 81 bytes are dropped.
const ApplyCase kApplies[] = {
    {"NoChanges", kChange, kFile, {}, kNone, kFile},
    {"OneChange", kChange, kFile, {{2, kB2}}, kNone, kA + kB2 + kC},
    {"NewestOfOneRecordWins", kChange, kFile, {{2, kB2}, {2, kB3}}, kNone, kA + kB3 + kC},
    // The newest entry of a key wins, with other keys' entries between.
    {"Interleaved", kChange, kFile, {{3, kC2}, {1, kA2}, {2, kB2}, {3, kC}}, kNone, kA2 + kB2 + kC},
    {"FirstAndLastRecord", kChange, kFile, {{1, kA2}, {3, kC2}}, kNone, kA2 + kB + kC2},
    {"KeysOutsideTheFile", kChange, kFile, {{0, kA2}, {4, kB2}, {-1, kC2}}, kNone, kFile},
    {"Deletion", kDelete, kFile, {}, 2, kA + kC},
    {"DeletionOfTheFirst", kDelete, kFile, {}, 1, kB + kC},
    {"DeletionOfTheLast", kDelete, kFile, {}, 3, kA + kB},
    {"DeletionOfTheOnlyRecord", kDelete, kA, {}, 1, ""},
    {"DeletionOutsideTheFile", kDelete, kFile, {}, 4, kFile},
    {"DeletionOfNumberZero", kDelete, kFile, {}, 0, kFile},
    // The changes first, each by the number the record has in the file, then the deletion.
    {"ChangedRecordIsDeleted", kDelete, kFile, {{2, kB2}}, 2, kA + kC},
    {"ChangeBehindTheDeletedRecord", kDelete, kFile, {{3, kC2}}, 1, kB + kC2},
    {"NewRecord", kNew, kFile, {{1, kD}}, kNone, kFile + kD},
    // In ModeNew the keys number the new events: the file's records stay as they are.
    {"NewRecordsByNumber", kNew, kFile, {{1, kD}, {2, kE}, {1, kD2}}, kNone, kFile + kD2 + kE},
    {"NewestOfANewRecord", kNew, kFile, {{1, kD}, {1, kD2}, {1, kD}}, kNone, kFile + kD},
    {"NewRecordIntoAnEmptyFile", kNew, "", {{1, kD}}, kNone, kD},
    // Only whole records count.
    {"TrailingPartIsDropped", kChange, kFile + kA.substr(0, 40), {{3, kC2}}, kNone, kA + kB + kC2},
    {"TrailingPartIsNoRecordToChange", kChange, kA + kB.substr(0, 81), {{2, kB2}}, kNone, kA},
    {"TrailingPartIsDroppedBeforeNewRecords", kNew, kA + "\r\n", {{1, kD}}, kNone, kA + kD},
};

class ApplyChangesTest : public ::testing::TestWithParam<ApplyCase> {};

TEST_P(ApplyChangesTest, GivesTheBytesTheCommitSorts) {
  const ApplyCase& c = GetParam();
  ChangeTable table;
  // Appending in list order makes the last pair of a key its newest. The result of Append can be
  // ignored because no case has more than four entries.
  for (const auto& [key, record] : c.entries) {
    table.Append(key, EventRecordFromBytes(record));
  }
  EXPECT_EQ(ApplyChanges(c.before, table, c.mode, c.deleted), c.after);
}

// The case names become part of the test names, so each must be unique and consist of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ApplyChangesTest, ::testing::ValuesIn(kApplies),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace jb::test
