// The date field's text read into a record's date columns, and what the field shows of them.

#include "editor/FieldDate.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/fakes/EventLine.h"

namespace jb::test {
namespace {

const std::string kOma = EventLine("11", "06", "1950", "Geburtstag", "Oma");

std::string Columns1To10(const TEventRecord& record) {
  return std::string(EventRecordBytes(record).substr(0, 10));
}

// Accepted date texts and the columns 1 to 10 they give ("" for a rejected text). Each part must be
// one run of digits: a day and a month of one or two digits, a year of at most four, then blanks.
struct DateCase {
  const char* text;
  const char* columns;
};

const DateCase kDates[] = {
    {"6.11.1950", "11 06 1950"},
    {"06.11.50", "11 06 1950"},
    {"6.11.5", "11 06 1905"},
    {"6.11.99", "11 06 1999"},
    {"6.11.150", "11 06 0150"},
    {"6.11.0", "11 06 0000"},
    {"6.11.0050", "11 06 1950"},
    {"6.11.", "11 06 0000"},
    {"6.11", "11 06 0000"},
    {"6 11 1950", "11 06 1950"},
    {"6.11 1950", "11 06 1950"},
    {"   6.11.1950", "11 06 1950"},
    {"6.11.1950   ", "11 06 1950"},
    {"6.11 ", "11 06 0000"},
    {"31.2.1990", "02 31 1990"},
    {"1.1.2001", "01 01 2001"},
    {"31.12.9999", "12 31 9999"},
    // No day or month in range, another separator, or letters.
    {"0.5.1990", ""},
    {"32.1.1990", ""},
    {"1.13.1990", ""},
    {"1.0.1990", ""},
    {"1-1-1990", ""},
    {"x.1.1990", ""},
    {"E.5.1990", ""},
    {"6.11.19x5", ""},
    {"", ""},
    {"   ", ""},
    {"6", ""},
    {"6.", ""},
    {"6..11.1950", ""},
    {"6. 11.1950", ""},
    {"6\t11.1950", ""},
    // Readable as another date than the text shows: a part of too many digits, a blank or a dot
    // inside a part, or something after the year.
    {"123.4.1999", ""},
    {"6.11.19500", ""},
    {"6.11.19 5", ""},
    {"6.11.1.5", ""},
    {"6.111.1950", ""},
    {"6.11. 1950", ""},
    {"6.11.1950.", ""},
    {"6.11 .1950", ""},
};

TEST(FieldDate, DateTable) {
  for (const DateCase& c : kDates) {
    SCOPED_TRACE(std::string("date text \"") + c.text + "\"");
    TEventRecord record = EventRecordFromBytes(kOma);
    const bool valid = ReadFieldDate(c.text, record);
    EXPECT_EQ(valid, *c.columns != '\0');
    if (valid) {
      EXPECT_EQ(Columns1To10(record), c.columns);
    } else {
      EXPECT_EQ(Columns1To10(record),
                "11 06 1950");  // a rejected date leaves the date columns alone
    }
    // The rest of the record is never touched.
    EXPECT_EQ(std::string(EventRecordBytes(record).substr(10)), kOma.substr(10));
  }
}

// The columns 1 to 10 of a record and the text the field shows of them.
struct ShownCase {
  const char* columns;
  const char* text;
};

const ShownCase kShown[] = {
    {"11 06 1950", "06.11.1950"},
    {"03 07 0000", "07.03.    "},
    {"12 31 9999", "31.12.9999"},
    {"02 31 1990", "31.02.1990"},
    {"01 01 0150", "01.01.0150"},
    // A hand-written line's columns as they stand.
    {"11  6 1950", " 6.11.1950"},
    {"11 06     ", "06.11.    "},
};

TEST(FieldDate, ShowsDayMonthAndYearWithFourBlanksForYearZero) {
  for (const ShownCase& c : kShown) {
    SCOPED_TRACE(c.columns);
    const TEventRecord record = EventRecordFromBytes(c.columns + kOma.substr(10));
    EXPECT_EQ(FieldDateText(record), c.text);
  }
}

// What the field shows of a date of the year 0000 or 100 to 9999 reads back as the same columns.
TEST(FieldDate, ShownDateReadsBackAsTheSameColumns) {
  for (const char* columns :
       {"11 06 1950", "03 07 0000", "12 31 9999", "02 31 1990", "01 01 0150", "01 01 2001"}) {
    SCOPED_TRACE(columns);
    const TEventRecord shown = EventRecordFromBytes(columns + kOma.substr(10));
    TEventRecord read = EventRecordFromBytes(kOma);
    ASSERT_TRUE(ReadFieldDate(FieldDateText(shown), read));
    EXPECT_EQ(Columns1To10(read), columns);
  }
}

}  // namespace
}  // namespace jb::test
