// The normalisation of an event file read as text lines into 82-byte records.

#include "calendar/EventNormalize.h"

#include <gtest/gtest.h>

#include <string>

#include "calendar/EventFile.h"
#include "calendar/EventStore.h"
#include "tests/fakes/EventLine.h"

namespace jb {
namespace {

using test::PaddedLine;

// Expected records are given as one string of their bytes, 82 for each line.
struct NormalizeCase {
  const char* name;
  std::string bytes;
  std::string records;
  bool drops = false;  // characters of bytes are missing from the records
};

// Found by GoogleTest through the argument's type. It keeps the name in the test output instead of
// a dump of the object's bytes.
void PrintTo(const NormalizeCase& c, std::ostream* out) {
  *out << c.name;
}

class NormalizeTest : public ::testing::TestWithParam<NormalizeCase> {};

// Besides the bytes, each record must pass IsRegularEventRecord, so no line end may be left inside
// the columns. NormalizeDropsCharacters judges the source bytes by itself and has to agree with
// what the conversion really left out.
TEST_P(NormalizeTest, OneRecordPerLine) {
  const std::vector<TEventRecord> records = NormalizeEventBytes(GetParam().bytes);
  EXPECT_EQ(EventRecordsBytes(records), GetParam().records);
  for (const TEventRecord& record : records) {
    EXPECT_TRUE(IsRegularEventRecord(record));
  }
  EXPECT_EQ(NormalizeDropsCharacters(GetParam().bytes), GetParam().drops);
}

const std::string kOma = "11 06 1950 Geburtstag                       Oma";
// 44 + 36 characters fill the 80 columns exactly, so a single further character is already one too
// many.
const std::string k80 = std::string(44, 'x') + std::string(36, 'N');

// CR LF counts as one line end, a lone CR or LF as one each: "\r\n\n" gives two blank records. A
// last line without an end is still a record, but a line end at the close of the file starts no
// further one. Only the loss of characters sets drops; padding and line ends that are replaced do
// not.
INSTANTIATE_TEST_SUITE_P(
    Lines, NormalizeTest,
    ::testing::Values(
        NormalizeCase{"Empty", "", ""},
        NormalizeCase{"CrLf", kOma + "\r\n" + k80 + "\r\n", PaddedLine(kOma) + PaddedLine(k80)},
        NormalizeCase{"LoneCrAndLoneLf", kOma + "\r" + kOma + "\n" + kOma,
                      PaddedLine(kOma) + PaddedLine(kOma) + PaddedLine(kOma)},
        NormalizeCase{"EmptyLinesAreBlankRecords", "\r\n\n" + kOma,
                      PaddedLine("") + PaddedLine("") + PaddedLine(kOma)},
        NormalizeCase{"LongLineKeepsItsFirst80", k80 + "tail\r\n" + kOma,
                      PaddedLine(k80) + PaddedLine(kOma), true},
        NormalizeCase{"EightyOneCharacters", kOma + "\n" + k80 + "!",
                      PaddedLine(kOma) + PaddedLine(k80), true},
        NormalizeCase{"EightyCharactersLoseNothing", k80 + "\n" + k80,
                      PaddedLine(k80) + PaddedLine(k80)},
        // Blanks from the end of the line, never a NUL; control characters inside the name
        // keep the rest of the name.
        NormalizeCase{"ShortLineEndsInBlanks", "01 02", PaddedLine("01 02")},
        NormalizeCase{"TabKeepsTheRest", kOma + "\tund Opa\r\n", PaddedLine(kOma + "\tund Opa")},
        NormalizeCase{"NulKeepsTheRest", kOma + std::string("\0und Opa", 8),
                      PaddedLine(kOma + std::string("\0und Opa", 8))},
        NormalizeCase{"CtrlZEndsTheFile", kOma + "\r\n\x1A" + kOma, PaddedLine(kOma), true},
        NormalizeCase{"CtrlZEndsALine", kOma + "\x1A\r\n", PaddedLine(kOma), true},
        // A Ctrl-Z that only marks the end, as DOS wrote it, hides nothing.
        NormalizeCase{"CtrlZAtTheEnd", kOma + "\r\n\x1A", PaddedLine(kOma)},
        NormalizeCase{"OnlyCtrlZ", "\x1A", ""},
        NormalizeCase{"NothingButDataAfterCtrlZ", "\x1A" + kOma, "", true}),
    [](const auto& c) { return std::string(c.param.name); });

// The length must be a multiple of 82, which no bytes at all also satisfy; a record and 81 further
// bytes do not.
TEST(IsRegularEventBytes, OnlyWholeRecordsEndingInCrLfWithNoLineEndBefore) {
  const std::string record = PaddedLine(kOma);
  EXPECT_TRUE(IsRegularEventBytes(""));
  EXPECT_TRUE(IsRegularEventBytes(record + record));
  EXPECT_TRUE(
      IsRegularEventBytes(PaddedLine(kOma + "\t\x1A\xFF")));  // other bytes are the record's
  EXPECT_FALSE(IsRegularEventBytes(record + record.substr(0, 81)));
  EXPECT_FALSE(IsRegularEventBytes(record.substr(0, 80) + "\n\r"));
  // Either character alone is refused in the columns, since reading the file as lines would split
  // the record there. The bad record comes second, so a check of the first one only would not
  // notice it.
  for (const char end : {'\r', '\n'}) {
    std::string inside = record;
    inside[50] = end;
    EXPECT_FALSE(IsRegularEventBytes(record + inside));
  }
}

}  // namespace
}  // namespace jb
