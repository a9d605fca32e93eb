// The normalisation of an event file read as text lines into 82-byte records.

#include "calendar/EventNormalize.h"

#include <gtest/gtest.h>

#include <string>

#include "calendar/EventFile.h"
#include "calendar/EventStore.h"

namespace jb {
namespace {

std::string Padded(std::string line) {
  line.resize(kEventLineWidth, ' ');
  return line + "\r\n";
}

struct NormalizeCase {
  const char* name;
  std::string bytes;
  std::string records;
  bool drops = false;  // characters of bytes are missing from the records
};

void PrintTo(const NormalizeCase& c, std::ostream* out) {
  *out << c.name;
}

class NormalizeTest : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizeTest, OneRecordPerLine) {
  const std::vector<TEventRecord> records = NormalizeEventBytes(GetParam().bytes);
  EXPECT_EQ(EventRecordsBytes(records), GetParam().records);
  for (const TEventRecord& record : records) {
    EXPECT_TRUE(IsRegularEventRecord(record));
  }
  EXPECT_EQ(NormalizeDropsCharacters(GetParam().bytes), GetParam().drops);
}

const std::string kOma = "11 06 1950 Geburtstag                       Oma";
const std::string k80 = std::string(44, 'x') + std::string(36, 'N');

INSTANTIATE_TEST_SUITE_P(
    Lines, NormalizeTest,
    ::testing::Values(
        NormalizeCase{"Empty", "", ""},
        NormalizeCase{"CrLf", kOma + "\r\n" + k80 + "\r\n", Padded(kOma) + Padded(k80)},
        NormalizeCase{"LoneCrAndLoneLf", kOma + "\r" + kOma + "\n" + kOma,
                      Padded(kOma) + Padded(kOma) + Padded(kOma)},
        NormalizeCase{"EmptyLinesAreBlankRecords", "\r\n\n" + kOma,
                      Padded("") + Padded("") + Padded(kOma)},
        NormalizeCase{"LongLineKeepsItsFirst80", k80 + "tail\r\n" + kOma,
                      Padded(k80) + Padded(kOma), true},
        NormalizeCase{"EightyOneCharacters", kOma + "\n" + k80 + "!", Padded(kOma) + Padded(k80),
                      true},
        NormalizeCase{"EightyCharactersLoseNothing", k80 + "\n" + k80, Padded(k80) + Padded(k80)},
        // Blanks from the end of the line, never a NUL; control characters inside the name
        // keep the rest of the name.
        NormalizeCase{"ShortLineEndsInBlanks", "01 02", Padded("01 02")},
        NormalizeCase{"TabKeepsTheRest", kOma + "\tund Opa\r\n", Padded(kOma + "\tund Opa")},
        NormalizeCase{"NulKeepsTheRest", kOma + std::string("\0und Opa", 8),
                      Padded(kOma + std::string("\0und Opa", 8))},
        NormalizeCase{"CtrlZEndsTheFile", kOma + "\r\n\x1A" + kOma, Padded(kOma), true},
        NormalizeCase{"CtrlZEndsALine", kOma + "\x1A\r\n", Padded(kOma), true},
        // A Ctrl-Z that only marks the end, as DOS wrote it, hides nothing.
        NormalizeCase{"CtrlZAtTheEnd", kOma + "\r\n\x1A", Padded(kOma)},
        NormalizeCase{"OnlyCtrlZ", "\x1A", ""},
        NormalizeCase{"NothingButDataAfterCtrlZ", "\x1A" + kOma, "", true}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(IsRegularEventBytes, OnlyWholeRecordsEndingInCrLfWithNoLineEndBefore) {
  const std::string record = Padded(kOma);
  EXPECT_TRUE(IsRegularEventBytes(""));
  EXPECT_TRUE(IsRegularEventBytes(record + record));
  EXPECT_TRUE(IsRegularEventBytes(Padded(kOma + "\t\x1A\xFF")));  // other bytes are the record's
  EXPECT_FALSE(IsRegularEventBytes(record + record.substr(0, 81)));
  EXPECT_FALSE(IsRegularEventBytes(record.substr(0, 80) + "\n\r"));
  for (const char end : {'\r', '\n'}) {
    std::string inside = record;
    inside[50] = end;
    EXPECT_FALSE(IsRegularEventBytes(record + inside));
  }
}

}  // namespace
}  // namespace jb
