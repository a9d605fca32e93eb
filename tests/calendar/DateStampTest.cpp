/*
 * Checks the date arithmetic that decides whether an event is announced. ParseEventDate turns the
 * first columns of an event line into a stamp that takes its year and time of day from now,
 * DayDifference gives the signed days from now to that stamp, and IsWithinAlarm compares them with
 * the alarm range. The tests hand the same alarm days to both of the last two, because
 * DayDifference also uses them to choose between the plain distance and the one across the turn of
 * the year. DayOfYear and the leap year functions are tested on their own first.
 */
#include "calendar/DateStamp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/Platform.h"
#include "calendar/Clock.h"
#include "calendar/EventRecord.h"
#include "tests/fakes/FakePlatform.h"

namespace jb {
namespace {

using test::Stamp;

// Overwrites the start of a blank record, so columns not given stay blank: "xx" leaves the day and
// year columns as spaces. The copy has no length check; the text must not be longer than the
// record.
TEventRecord LineWithColumns(std::string_view firstColumns) {
  TEventRecord record = BlankEventRecord();
  std::memcpy(&record, firstColumns.data(), firstColumns.size());
  return record;
}

// 1900 and 2100 divide by 100 but not by 400 and keep 365 days, while 2000 and 2400 have 366.
TEST(LeapYear, GregorianRule) {
  struct Case {
    int year;
    bool leap;
  };
  const std::vector<Case> cases = {
      {1900, false}, {1995, false}, {1996, true},  {2000, true},
      {2023, false}, {2024, true},  {2100, false}, {2400, true},
  };
  for (const auto& c : cases) {
    const auto year = static_cast<std::int16_t>(c.year);
    EXPECT_EQ(IsLeapYear(year), c.leap) << c.year;
    EXPECT_EQ(YearLength(year), c.leap ? 366 : 365) << c.year;
  }
}

// The result is the days of the months before, plus the leap day from March on, plus the day as it
// stands, with no range check. Months above 12 count like December: month 19 day 39 in 2023 is 334
// + 39 = 373. Day 0 falls on the last day of the month before: 0 March 2024 is 31 + 28 + 1 + 0 =
// 60.
TEST(DayOfYear, CountsMonthsBeforeAndRunsDaysOn) {
  struct Case {
    const char* what;
    int year, month, day;
    int expected;
  };
  const std::vector<Case> cases = {
      {"1 January", 1995, 1, 1, 1},
      {"1 March, 1900 is no leap year", 1900, 3, 1, 60},
      {"1 March 2023", 2023, 3, 1, 60},
      {"1 March 1996", 1996, 3, 1, 61},
      {"1 March 2000", 2000, 3, 1, 61},
      {"28 February of a leap year has no leap day yet", 2024, 2, 28, 59},
      {"1 March 2024", 2024, 3, 1, 61},
      {"29 February counts as 1 March in 2023", 2023, 2, 29, 60},
      {"4 July", 2023, 7, 4, 185},
      {"31 December", 1995, 12, 31, 365},
      {"31 December of a leap year", 1996, 12, 31, 366},
      {"month 0 counts no month", 2023, 0, 15, 15},
      {"month 13 counts all eleven", 2023, 13, 5, 339},
      {"month 13 in a leap year", 2024, 13, 5, 340},
      {"month 19 day 39", 2023, 19, 39, 373},
      {"31 April is 1 May", 2023, 4, 31, 121},
      {"0 March is the last of February", 2023, 3, 0, 59},
      {"0 March in a leap year", 2024, 3, 0, 60},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DayOfYear(Stamp(c.year, c.month, c.day)), c.expected) << c.what;
  }
}

// The tens digit of the month may be 0 or 1 and that of the day 0 to 3, so 19 39 passes while 20
// 01 and 07 40 do not. A bad year makes the whole line malformed although its value is never taken
// over. The first year column may be blank, but the first month column may not.
TEST(ParseEventDate, ChecksTheDigitColumns) {
  // A date in June keeps the fallback of one month back inside the year; the step back from
  // January has a test of its own.
  const TDateStamp now = Stamp(1995, 6, 15, 10, 20, 4);
  struct Case {
    std::string columns;  // columns 1 to 10
    bool wellFormed;
    int month, day;  // when well formed
  };
  const std::vector<Case> cases = {
      {"07 04     ", true, 7, 4},  // no year known
      {"07 04 0000", true, 7, 4},   {"07 04 19x5", false, 0, 0},
      {"12 25 3000", false, 0, 0},  // thousands only up to 2
      {"12 25 2999", true, 12, 25}, {"02 29 1960", true, 2, 29},
      {"19 39 1995", true, 19, 39},  // the digit sets are the only validation
      {"00 00 1995", true, 0, 0},   {"20 01 1995", false, 0, 0},
      {"1a 01 1995", false, 0, 0},  {"07 40 1995", false, 0, 0},
      {"07 4x 1995", false, 0, 0},  {" 7 04 1995", false, 0, 0},
      {"07x04y1995", true, 7, 4},  // columns 3 and 6 are not looked at
      {"07 04  995", true, 7, 4},   {"          ", false, 0, 0},  // an empty line
  };
  for (const auto& c : cases) {
    TDateStamp stamp;
    ParseEventDate(LineWithColumns(c.columns), stamp, now);
    TDateStamp expected = now;  // the year and time of day always come from now
    if (c.wellFormed) {
      expected.Month = static_cast<std::int8_t>(c.month);
      expected.Day = static_cast<std::int8_t>(c.day);
    } else {
      expected.Month = 5;  // the same day one month back
    }
    EXPECT_EQ(stamp, expected) << '"' << c.columns << '"';
  }
}

TEST(ParseEventDate, MalformedLineInJanuaryFallsOnTheSameDayOfDecember) {
  // 15 December is day 349 and now is day 15, which is 334 days ahead or 31 back across the turn
  // of the year, both far outside an alarm of two days. Month 0 would have given day 15 and a
  // difference of 0.
  const TDateStamp now = Stamp(1995, 1, 15, 8, 0, 0);
  TDateStamp stamp;
  ParseEventDate(LineWithColumns("xx"), stamp, now);
  EXPECT_EQ(stamp.Month, 12);
  EXPECT_EQ(stamp.Day, 15);
  EXPECT_EQ(stamp.Year, 1995);
  // So it is not an event of today, as month 0 would have made it.
  EXPECT_FALSE(IsWithinAlarm(DayDifference(stamp, now, 2), 2));
}

TEST(ParseEventDate, LeapDayInAnOrdinaryYearIsTheFirstOfMarch) {
  const TDateStamp now = Stamp(1995, 3, 1);
  TDateStamp stamp;
  // The 1960 in the line plays no part, as the stamp gets the year 1995. There 29 February counts
  // as 31 + 29 = 60, the same day number as 1 March.
  ParseEventDate(LineWithColumns("02 29 1960"), stamp, now);
  EXPECT_EQ(DayDifference(stamp, now, 2), 0);
}

TEST(DayDifference, WrapsAcrossTheTurnOfTheYear) {
  struct Case {
    const char* what;
    TDateStamp now, event;
    int alarmDays;
    int expected;
    bool announced;
  };
  // The plain difference is kept unless the way across the turn of the year is within the alarm
  // and nearer. From 31 December to 2 January it is 2 - 365 = -363, and adding the year's 365 days
  // gives 2. To 3 January the wrapped value 3 exceeds the alarm of 2, so -362 stays. From 1
  // January to 20 August it is 231, and with 1000 alarm days the nearer 231 - 365 = -134 wins.
  const std::vector<Case> cases = {
      {"same day", Stamp(1995, 6, 15), Stamp(1995, 6, 15), 2, 0, true},
      {"two days ahead", Stamp(1995, 6, 15), Stamp(1995, 6, 17), 2, 2, true},
      {"three days ahead", Stamp(1995, 6, 15), Stamp(1995, 6, 18), 2, 3, false},
      {"two days ago", Stamp(1995, 6, 15), Stamp(1995, 6, 13), 2, -2, true},
      {"28 Feb to 1 Mar over the leap day", Stamp(2024, 2, 28), Stamp(2024, 3, 1), 2, 2, true},
      {"31 Dec to 2 Jan", Stamp(1995, 12, 31), Stamp(1995, 1, 2), 2, 2, true},
      {"31 Dec to 3 Jan", Stamp(1995, 12, 31), Stamp(1995, 1, 3), 2, -362, false},
      {"30 Dec to 1 Jan", Stamp(1995, 12, 30), Stamp(1995, 1, 1), 2, 2, true},
      {"31 Dec to 2 Jan, leap year", Stamp(1996, 12, 31), Stamp(1996, 1, 2), 2, 2, true},
      {"1 Jan to 31 Dec", Stamp(1995, 1, 1), Stamp(1995, 12, 31), 2, -1, true},
      {"1 Jan to 31 Dec, leap year", Stamp(1996, 1, 1), Stamp(1996, 12, 31), 2, -1, true},
      {"2 Jan to 30 Dec", Stamp(1995, 1, 2), Stamp(1995, 12, 30), 2, 362, false},
      {"no days: today only", Stamp(1995, 6, 15), Stamp(1995, 6, 15), 0, 0, true},
      {"no days: not tomorrow", Stamp(1995, 6, 15), Stamp(1995, 6, 16), 0, 1, false},
      {"negative days: not even today", Stamp(1995, 6, 15), Stamp(1995, 6, 15), -1, 0, false},
      // AlarmDays of a year or more: today stays today instead of "in 365 days".
      {"a year of days, today", Stamp(1995, 6, 15), Stamp(1995, 6, 15), 365, 0, true},
      {"more than a year, today", Stamp(1995, 6, 15), Stamp(1995, 6, 15), 400, 0, true},
      {"a year of days, 31 Dec to 1 Jan", Stamp(1995, 12, 31), Stamp(1995, 1, 1), 365, 1, true},
      {"half a year and more keeps the nearer side", Stamp(1995, 1, 1), Stamp(1995, 6, 20), 200,
       170, true},
      // With AlarmDays of a year and a half or more both wraps are in bounds; the nearer wins.
      {"many days, 1 Jan to 31 Dec", Stamp(1995, 1, 1), Stamp(1995, 12, 31), 1000, -1, true},
      {"many days, 31 Dec to 1 Jan", Stamp(1995, 12, 31), Stamp(1995, 1, 1), 1000, 1, true},
      {"many days, 1 Jan to 20 Jun", Stamp(1995, 1, 1), Stamp(1995, 6, 20), 1000, 170, true},
      {"many days, 1 Jan to 20 Aug", Stamp(1995, 1, 1), Stamp(1995, 8, 20), 1000, -134, true},
      {"largest AlarmDays, 2 Jan to 30 Dec", Stamp(1995, 1, 2), Stamp(1995, 12, 30), 32767, -3,
       true},
      // The 16-bit bounds of AlarmDays wrap in the comparisons without harm.
      {"largest AlarmDays", Stamp(1995, 6, 15), Stamp(1995, 6, 20), 32767, 5, true},
      {"smallest AlarmDays", Stamp(1995, 6, 15), Stamp(1995, 6, 20), -32768, 5, false},
  };
  for (const auto& c : cases) {
    const auto alarmDays = static_cast<std::int16_t>(c.alarmDays);
    // The event comes first in the call, although the rows list now first. Swapping the two would
    // turn the signs round, so that an event two days ahead would count as two days past.
    const std::int16_t d = DayDifference(c.event, c.now, alarmDays);
    EXPECT_EQ(d, c.expected) << c.what;
    // The range is symmetric and includes its ends: with 2 alarm days both 2 and -2 are announced.
    // A negative range announces nothing, not even a difference of 0.
    EXPECT_EQ(IsWithinAlarm(d, alarmDays), c.announced) << c.what;
  }
}

}  // namespace
}  // namespace jb
