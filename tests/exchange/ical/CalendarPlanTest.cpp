/*
 * Checks how PlanCalendar turns lines of event records into calendar entries, and how it counts
 * the lines it leaves out for a date that moves or cannot be read. Date columns are tested twice:
 * by a table of worked rows, and by a sweep that compares the plan with the days AnnouncedDays
 * gives. Text rows cover trimming and conversion to UTF-8, while the raw 80-byte record must come
 * through untouched. Base64 and Fnv1a64 are pinned to fixed values first, because the UID tests
 * build their expected strings with Fnv1a64 itself. Each test makes its own input with EventLine
 * and Joined, so the order of the tests does not matter.
 */
#include "exchange/CalendarPlan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "calendar/DateStamp.h"
#include "tests/exchange/ical/AnnouncedDays.h"
#include "tests/fakes/EventLine.h"
#include "tests/fakes/EventRecords.h"

namespace jb {
namespace {

using test::EventLine;
using test::Joined;

// What becomes of one line's date columns.
enum class Outcome { Day, LeapDay, NoFixedDay, Malformed };

// The columns are text, not numbers, so that a row can hold blanks, letters or a leading zero.
// Rows that are left out give no expected date and keep the zeros, which the test never compares
// for them.
struct DateCase {
  const char* name;
  const char* month;
  const char* day;
  const char* year;
  Outcome outcome;
  int expectMonth = 0;  // for Day
  int expectDay = 0;
  int startYear = 0;  // for Day and LeapDay
  // GoogleTest finds this function by argument-dependent lookup, so a failing row is shown by its
  // name instead of by the bytes of the struct.
  friend void PrintTo(const DateCase& c, std::ostream* os) { *os << c.name; }
};

class CalendarDateTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(CalendarDateTest, GoesOutOnTheDayTheAnnouncementNamesOrIsLeftOut) {
  const DateCase& c = GetParam();
  const CalendarPlan plan =
      PlanCalendar(EventLine(c.month, c.day, c.year, "Geburtstag", "Oma"), 1234567890);
  // The second argument must come back as the stamp even for rows that produce no entry, so this
  // stands before the early return.
  EXPECT_EQ(plan.stamp, 1234567890);
  // Both counters are compared in every row, so a line counted under the wrong reason, or counted
  // although it went out, fails.
  EXPECT_EQ(plan.noFixedDay, c.outcome == Outcome::NoFixedDay ? 1u : 0u);
  EXPECT_EQ(plan.malformedDate, c.outcome == Outcome::Malformed ? 1u : 0u);
  if (c.outcome == Outcome::NoFixedDay || c.outcome == Outcome::Malformed) {
    EXPECT_TRUE(plan.entries.empty());
    return;
  }
  // The assertion ends the test here if the entry is absent, since entries[0] of an empty vector
  // must not be read.
  ASSERT_EQ(plan.entries.size(), 1u);
  const CalendarEntry& entry = plan.entries[0];
  EXPECT_EQ(entry.leapDay, c.outcome == Outcome::LeapDay);
  // A leap-day entry keeps 29 February as its date even if the event's year is a common one such
  // as 1961. The row's expectMonth and expectDay are 0 in this case and play no part.
  if (c.outcome == Outcome::LeapDay) {
    EXPECT_EQ(entry.month, 2);
    EXPECT_EQ(entry.day, 29);
  } else {
    EXPECT_EQ(entry.month, c.expectMonth);
    EXPECT_EQ(entry.day, c.expectDay);
  }
  EXPECT_EQ(entry.startYear, c.startYear);
  // The flag and the special year value must agree: one without the other would give an entry that
  // contradicts itself.
  EXPECT_EQ(entry.unknownYear, c.startYear == kUnknownStartYear);
}

// Overflowing columns roll over as dates do. Month 13 to 19 counts as December and month 0 as
// January, so 19/39 is 12/39, and 39 less 31 is 8 January of the next year. Two rows mark the
// edges of the year: day 0 of January in year 1 would start in year 0 but is held at 1, and 12/39
// of 2999 starts in 3000 although 3000 in the column itself is malformed. GoogleTest needs the row
// names to be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Columns, CalendarDateTest,
    ::testing::Values(
        DateCase{"ADay", "03", "07", "1955", Outcome::Day, 3, 7, 1955},
        DateCase{"NewYearsEve", "12", "31", "1955", Outcome::Day, 12, 31, 1955},
        // Day 0 of January is 31 December of the year before: the age the announcement counts on
        // that day is the next year's, so the first day is in the event's year less one.
        DateCase{"DayZeroOfJanuary", "01", "00", "1950", Outcome::Day, 12, 31, 1949},
        DateCase{"DayZeroOfMonthZero", "00", "00", "1950", Outcome::Day, 12, 31, 1949},
        DateCase{"January35", "01", "35", "1950", Outcome::Day, 2, 4, 1950},
        DateCase{"DayZeroOfFebruary", "02", "00", "1950", Outcome::Day, 1, 31, 1950},
        DateCase{"LeapDay", "02", "29", "1960", Outcome::LeapDay, 0, 0, 1960},
        DateCase{"LeapDayOfACommonYear", "02", "29", "1961", Outcome::LeapDay, 0, 0, 1961},
        DateCase{"LeapDayWithoutAYear", "02", "29", "    ", Outcome::LeapDay, 0, 0,
                 kUnknownStartYear},
        // 1 March in leap years, 2 March in the others.
        DateCase{"February30", "02", "30", "1950", Outcome::NoFixedDay},
        DateCase{"February39", "02", "39", "1950", Outcome::NoFixedDay},
        // 29 February in leap years, 28 February in the others.
        DateCase{"DayZeroOfMarch", "03", "00", "1950", Outcome::NoFixedDay},
        DateCase{"DayZeroOfApril", "04", "00", "1950", Outcome::Day, 3, 31, 1950},
        DateCase{"April31", "04", "31", "1950", Outcome::Day, 5, 1, 1950},
        DateCase{"December32", "12", "32", "1950", Outcome::Day, 1, 1, 1951},
        // A day beyond the end of December is in January, and the age counted is the year's before.
        DateCase{"December39", "12", "39", "1950", Outcome::Day, 1, 8, 1951},
        DateCase{"Month13", "13", "05", "1950", Outcome::Day, 12, 5, 1950},
        DateCase{"Month19", "19", "05", "1950", Outcome::Day, 12, 5, 1950},
        DateCase{"Month19Day39", "19", "39", "1950", Outcome::Day, 1, 8, 1951},
        DateCase{"Month0", "00", "10", "1950", Outcome::Day, 1, 10, 1950},
        DateCase{"Month1Day39", "01", "39", "1950", Outcome::Day, 2, 8, 1950},
        // The year columns.
        DateCase{"NoYear", "07", "01", "    ", Outcome::Day, 7, 1, kUnknownStartYear},
        DateCase{"Year0000", "07", "01", "0000", Outcome::Day, 7, 1, kUnknownStartYear},
        DateCase{"YearPartlyBlank", "07", "01", "19 5", Outcome::Day, 7, 1, kUnknownStartYear},
        DateCase{"Year0001", "07", "01", "0001", Outcome::Day, 7, 1, 1},
        DateCase{"DayZeroOfJanuaryOfYear1", "01", "00", "0001", Outcome::Day, 12, 31, 1},
        DateCase{"Year2999", "12", "39", "2999", Outcome::Day, 1, 8, 3000},
        DateCase{"NoYearAcrossTheTurn", "01", "00", "    ", Outcome::Day, 12, 31,
                 kUnknownStartYear},
        // Columns the announcement cannot read.
        DateCase{"Letters", "ab", "07", "1955", Outcome::Malformed},
        DateCase{"BlankMonth", "  ", "07", "1955", Outcome::Malformed},
        DateCase{"BlankDay", "03", "  ", "1955", Outcome::Malformed},
        DateCase{"Month20", "20", "01", "1955", Outcome::Malformed},
        DateCase{"Day40", "03", "40", "1955", Outcome::Malformed},
        DateCase{"Year3000", "03", "07", "3000", Outcome::Malformed},
        DateCase{"LetterInTheYear", "03", "07", "19x5", Outcome::Malformed}),
    [](const auto& row) { return std::string(row.param.name); });

// Every month 0 to 19 with every day 0 to 39, against the days the announcement itself names over
// 21 years: a date goes out exactly when its day is the same month and day each year, or follows
// the leap-day rule, and then on that day.
TEST(CalendarPlanTest, EveryDateOfTheColumnsAgainstTheAnnouncement) {
  for (int month = 0; month <= 19; ++month) {
    for (int day = 0; day <= 39; ++day) {
      // Adds the pair of columns to each failure message, as the 800 combinations run in one test.
      SCOPED_TRACE(std::to_string(month) + "/" + std::to_string(day));
      const std::string line = EventLine(month, day, "1990", "Jahrestag", "Test");
      const std::vector<test::AnnouncedDay> announced =
          test::AnnouncedDays(EventRecordFromBytes(line), 2020, 2040);
      // An empty list would leave leapRule true and make the checks below meaningless. A failed
      // assertion ends the whole sweep, whereas a failed EXPECT lets it go on to the next pair.
      ASSERT_EQ(announced.size(), 21u);  // once a year, whatever the columns
      // Equal days collapse in the set, so a size of 1 means that the date is the same in all 21
      // years.
      std::set<std::pair<int, int>> dates;
      // Stays true only if each leap year gives 29 February and each other year 1 March. Columns
      // 02/30 fail this in 2020 with 1 March, and 03/00 fail it in 2021 with 28 February.
      bool leapRule = true;
      for (const test::AnnouncedDay& a : announced) {
        dates.insert({a.month, a.day});
        const bool leap = IsLeapYear(static_cast<std::int16_t>(a.year));
        leapRule = leapRule && (leap ? a.month == 2 && a.day == 29 : a.month == 3 && a.day == 1);
      }
      const CalendarPlan plan = PlanCalendar(line, 0);
      // This case has to come before the count of dates: the leap-day rule yields two different
      // dates and would otherwise be taken for a day that is not fixed.
      if (leapRule) {
        ASSERT_EQ(plan.entries.size(), 1u);
        EXPECT_TRUE(plan.entries[0].leapDay);
      } else if (dates.size() == 1) {
        ASSERT_EQ(plan.entries.size(), 1u);
        EXPECT_FALSE(plan.entries[0].leapDay);
        EXPECT_EQ(std::make_pair(plan.entries[0].month, plan.entries[0].day), *dates.begin());
        // The age a calendar counts from its first day is the announcement's.
        for (const test::AnnouncedDay& a : announced) {
          // For 01/00 the first day is 31 December 1989. On 31 December 2020 the calendar counts
          // 2020 - 1989 = 31, and the announcement, already counting for 2021, gives 2021 - 1990 =
          // 31.
          EXPECT_EQ(a.year - plan.entries[0].startYear, a.ordinalYear - 1990);
        }
      } else {
        EXPECT_TRUE(plan.entries.empty());
        EXPECT_EQ(plan.noFixedDay, 1u);
      }
    }
  }
}

TEST(CalendarPlanTest, KeepsTheOrderOfTheRecordsAndCountsWhatItLeavesOut) {
  // The 24 December line stands before the 2 January one, so sorting by date would show. The three
  // lines between them are left out, two for a moving day (02/30 and 03/00) and one for the
  // letters in its month, without stopping the lines that follow.
  const CalendarPlan plan =
      PlanCalendar(Joined({EventLine("12", "24", "0000", "Heiligabend", "Alle"),
                           EventLine("02", "30", "1950", "Feier", "Udo"),
                           EventLine("xx", "01", "1950", "Feier", "Eva"),
                           EventLine("03", "00", "1950", "Feier", "Ida"),
                           EventLine("01", "02", "2001", "Geburtstag", "M")}),
                   0);
  ASSERT_EQ(plan.entries.size(), 2u);
  EXPECT_EQ(plan.entries[0].summary, "Alle: Heiligabend");
  EXPECT_EQ(plan.entries[1].summary, "M: Geburtstag");
  EXPECT_EQ(plan.noFixedDay, 2u);
  EXPECT_EQ(plan.malformedDate, 1u);
}

// The texts are std::string because some rows contain NUL bytes, at which a plain C string would
// end.
struct TextCase {
  const char* name;
  std::string occasion;  // the 32 columns, filled with blanks
  std::string person;    // the 36 columns
  std::string summary;
  std::string category;
  friend void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }
};

class CalendarTextsTest : public ::testing::TestWithParam<TextCase> {};

// Kept as a string of its own and joined with +, because a hex escape takes in every hex digit
// after it: a "b" written straight after \xBD would become part of the escape.
const std::string kFffd = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
// The length of 4 keeps the NUL at the end. Joining this to "\x1A" also avoids writing "\x1AEva",
// where the E would be read as a third hex digit.
const std::string kEva("Eva\0", 4);

TEST_P(CalendarTextsTest, AreTrimmedUtf8WithoutControlCharacters) {
  const TextCase& c = GetParam();
  // 17 May is a fixed day, so each row yields one entry and only its texts can make the test fail.
  const CalendarPlan plan = PlanCalendar(EventLine("05", "17", "1970", c.occasion, c.person), 0);
  ASSERT_EQ(plan.entries.size(), 1u);
  EXPECT_EQ(plan.entries[0].summary, c.summary);
  EXPECT_EQ(plan.entries[0].category, c.category);
}

// The summary is the person, a colon and the occasion; the colon appears only if both are present.
// The category is the occasion alone and stays empty without one. Trimming does not remove a
// control character at the end: the \x7F after the name becomes U+FFFD. The full-width row shows
// that nothing is cut, with 36 + 2 + 32 = 70 characters.
INSTANTIATE_TEST_SUITE_P(
    Fields, CalendarTextsTest,
    ::testing::Values(
        TextCase{"NameAndText", "Geburtstag", "Oma", "Oma: Geburtstag", "Geburtstag"},
        TextCase{"BlanksAtBothEnds", "  Hochzeitstag ", "   Tante Erna  ",
                 "Tante Erna: Hochzeitstag", "Hochzeitstag"},
        TextCase{"NoName", "Stadtfest", "", "Stadtfest", "Stadtfest"},
        TextCase{"NoText", "", "Max", "Max", ""}, TextCase{"NeitherNameNorText", "", "", "", ""},
        TextCase{"Windows1252", "Jubil\xE4um \x80", "J\xFCrgen M\xFCller",
                 "J\xC3\xBCrgen M\xC3\xBCller: Jubil\xC3\xA4um \xE2\x82\xAC",
                 "Jubil\xC3\xA4um \xE2\x82\xAC"},
        // NUL and Ctrl-Z are blanks, as the text export writes them.
        TextCase{"NulAndCtrlZAsBlanks", std::string("Feier\0\0", 7), "\x1A" + kEva, "Eva: Feier",
                 "Feier"},
        // Any other control character, and the bytes Windows-1252 leaves out, become U+FFFD.
        TextCase{"ControlCharacters", "a\tb\rc\nd", "M\x81ller\x7F",
                 "M" + kFffd + "ller" + kFffd + ": a" + kFffd + "b" + kFffd + "c" + kFffd + "d",
                 "a" + kFffd + "b" + kFffd + "c" + kFffd + "d"},
        TextCase{"FullWidth", std::string(32, 'E'), std::string(36, 'N'),
                 std::string(36, 'N') + ": " + std::string(32, 'E'), std::string(32, 'E')}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CalendarPlanTest, KeepsTheRecordsColumnsAsTheyAre) {
  // The explicit length of 14 carries the name past its NUL. The bytes chosen are ones that the
  // summary would change, so a record taken from the converted text would not match.
  const std::string line = EventLine("06", "15", "1980", "Namenstag",
                                     std::string("Ve\0it \x81\x8D\x8F\x90\x9D \xFC\x80", 14));
  const CalendarPlan plan = PlanCalendar(line, 0);
  ASSERT_EQ(plan.entries.size(), 1u);
  // The record is the 80 columns of the line: 11 for the date with its blanks, 32 for the
  // occasion, one blank and 36 for the person.
  EXPECT_EQ(plan.entries[0].record, line.substr(0, 80));
  // As Python's base64.b64encode gives it.
  EXPECT_EQ(
      Base64(plan.entries[0].record),
      "MDYgMTUgMTk4MCBOYW1lbnN0YWcgICAgICAgICAgICAgICAgICAgICAgICBWZQBpdCCBjY+QnSD8gCAgICAgICAg"
      "ICAgICAgICAgICAgICA=");
}

TEST(CalendarPlanTest, Base64OfTheVectorsOfItsStandard) {
  EXPECT_EQ(Base64(""), "");
  EXPECT_EQ(Base64("f"), "Zg==");
  EXPECT_EQ(Base64("fo"), "Zm8=");
  EXPECT_EQ(Base64("foo"), "Zm9v");
  EXPECT_EQ(Base64("foob"), "Zm9vYg==");
  EXPECT_EQ(Base64("fooba"), "Zm9vYmE=");
  EXPECT_EQ(Base64("foobar"), "Zm9vYmFy");
  // Covers bytes above 0x7F, which must not be sign-extended, and a NUL inside the data. The 24
  // bits split into 63, 63, 56 and 0, which are the digits "/", "/", "4" and "A"; three full bytes
  // need no padding.
  EXPECT_EQ(Base64(std::string("\xFF\xFE\x00", 3)), "//4A");
}

TEST(CalendarPlanTest, Fnv1aOfItsPublishedVectors) {
  // With no byte to mix in, the result is the start value of the hash. Any change to these results
  // would change the UIDs of all records.
  EXPECT_EQ(Fnv1a64(""), 0xcbf29ce484222325u);
  EXPECT_EQ(Fnv1a64("a"), 0xaf63dc4c8601ec8cu);
  EXPECT_EQ(Fnv1a64("foobar"), 0x85944171f73967e8u);
}

TEST(CalendarPlanTest, UidsAreStableForARecordAndDistinctForIdenticalOnes) {
  const std::string oma = EventLine("12", "24", "0000", "Heiligabend", "Oma");
  const std::string max = EventLine("03", "07", "1955", "Geburtstag", "Max");
  const std::string left = EventLine("02", "30", "1950", "Feier", "Udo");
  // Room for 16 hex digits and the closing NUL. The format pads with zeros, so a small hash still
  // has its full width.
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx",
                static_cast<unsigned long long>(Fnv1a64(oma.substr(0, 80))));
  const CalendarPlan first = PlanCalendar(Joined({oma, max, oma}), 0);
  ASSERT_EQ(first.entries.size(), 3u);
  // The number after the hash is the place among identical records, starting at 1. The second
  // "oma" line gets 2 although another record stands between them.
  EXPECT_EQ(first.entries[0].uid, std::string(hash) + "-1@jahresbote");
  EXPECT_EQ(first.entries[2].uid, std::string(hash) + "-2@jahresbote");
  EXPECT_NE(first.entries[1].uid, first.entries[0].uid);
  // Other records before them, taken away or left out, change nothing.
  const CalendarPlan second = PlanCalendar(Joined({left, max, oma, left, oma}), 99);
  // The two "left" lines yield no entry, so the indexes shift: max is now 0 and the two oma lines
  // are 1 and 2. The stamp of 99 instead of 0 must not enter the UIDs either.
  ASSERT_EQ(second.entries.size(), 3u);
  EXPECT_EQ(second.entries[0].uid, first.entries[1].uid);
  EXPECT_EQ(second.entries[1].uid, first.entries[0].uid);
  EXPECT_EQ(second.entries[2].uid, first.entries[2].uid);
  // One column more makes another event.
  const CalendarPlan changed =
      PlanCalendar(EventLine("12", "24", "0000", "Heiligabend", "Oma!"), 0);
  ASSERT_EQ(changed.entries.size(), 1u);
  EXPECT_NE(changed.entries[0].uid, first.entries[0].uid);
}

// Records of all kinds, in the numbers that the plan hashes a few at a time and one at a time:
// each UID is the hash of its own record and its place among the records identical to it.
TEST(CalendarPlanTest, EachUidIsTheHashOfItsRecordAndItsPlace) {
  std::vector<std::string> lines;
  for (int i = 0; i < 45; ++i) {
    lines.push_back(i % 5 == 0 ? EventLine("06", "15", "1980", "Geburtstag", "Zwilling")
                    : i % 9 == 0
                        ? EventLine("02", "30", "1950", "Feier", "Udo")
                        : EventLine(1 + i % 12, 1 + i % 28, "", "Feier", std::to_string(i)));
  }
  std::map<std::string, int> places;
  std::vector<std::string> uids;
  for (const std::string& line : lines) {
    // Lines that are left out get no expected UID, so that position i in uids matches entry i of
    // the plan.
    if (line.find("Udo") == std::string::npos) {
      const std::string record = line.substr(0, 80);
      char hash[17];
      std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv1a64(record)));
      uids.push_back(std::string(hash) + "-" + std::to_string(++places[record]) + "@jahresbote");
    }
  }
  for (const std::size_t count : {1u, 3u, 4u, 5u, 15u, 16u, 17u, 33u, 45u}) {
    SCOPED_TRACE(count);
    const CalendarPlan plan =
        PlanCalendar(Joined({lines.begin(), lines.begin() + static_cast<long>(count)}), 0);
    for (std::size_t i = 0; i < plan.entries.size(); ++i) {
      EXPECT_EQ(plan.entries[i].uid, uids[i]);
    }
  }
}

}  // namespace
}  // namespace jb
