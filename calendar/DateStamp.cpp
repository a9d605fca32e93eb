#include "calendar/DateStamp.h"

#include <algorithm>
#include <cstring>

#include "calendar/Clock.h"
#include "calendar/EventRecord.h"

namespace jb {

namespace {

// The calendar rules are 16-bit signed with two's-complement wrap-around; the conversion from a
// wider int is modular since C++20, so computing in int and narrowing once gives the same result
// as wrapping at every step.
constexpr std::int16_t Wrap16(int value) {
  return static_cast<std::int16_t>(value);
}

constexpr std::int16_t Abs16(std::int16_t value) {
  return value < 0 ? Wrap16(-static_cast<int>(value)) : value;
}

bool InRange(char c, char low, char high) {
  return c >= low && c <= high;
}
bool BlankOrInRange(char c, char low, char high) {
  return c == ' ' || InRange(c, low, high);
}

}  // namespace

void GetNow(Clock& clock, TDateStamp& stamp) {
  stamp = clock.Read();
}

bool IsLeapYear(std::int16_t year) {
  // Three years in four are done with at the first test; the scan asks for every line.
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

std::int16_t YearLength(std::int16_t year) {
  return IsLeapYear(year) ? 366 : 365;
}

std::int16_t DayOfYear(TDateStamp stamp) {
  // Days of the months before each month: a month of 1 or less counts none, one of 13 or more
  // all eleven, and Day is added unchecked so that it runs into the next month.
  static constexpr int kDaysBefore[14] = {0,   0,   31,  59,  90,  120, 151,
                                          181, 212, 243, 273, 304, 334, 334};
  const int month = std::clamp<int>(stamp.Month, 0, 13);
  const int leapDay = month > 2 && IsLeapYear(stamp.Year) ? 1 : 0;
  return Wrap16(kDaysBefore[month] + leapDay + stamp.Day);
}

void ParseEventDate(const TEventRecord& line, TDateStamp& stamp, const TDateStamp& now) {
  TDateStamp parsed = now;
  const auto& m = line.MonthDigits;
  const auto& d = line.DayDigits;
  const auto& y = line.YearDigits;
  const bool wellFormed = InRange(m[0], '0', '1') && InRange(m[1], '0', '9') &&
                          InRange(d[0], '0', '3') && InRange(d[1], '0', '9') &&
                          BlankOrInRange(y[0], '0', '2') && BlankOrInRange(y[1], '0', '9') &&
                          BlankOrInRange(y[2], '0', '9') && BlankOrInRange(y[3], '0', '9');
  if (wellFormed) {
    parsed.Month = static_cast<std::int8_t>(10 * (m[0] - '0') + (m[1] - '0'));
    parsed.Day = static_cast<std::int8_t>(10 * (d[0] - '0') + (d[1] - '0'));
  } else {
    // The same day one month back. In January that is December: month 0 would count no month
    // at all and put every malformed or empty line on today.
    parsed.Month = static_cast<std::int8_t>(now.Month == 1 ? 12 : now.Month - 1);
  }
  // Stored in one piece: the scan reads the stamp back whole at once, and a load that spans
  // several smaller stores just made waits until they are done.
  std::memcpy(&stamp, &parsed, sizeof parsed);
}

std::int16_t DayDifference(TDateStamp event, TDateStamp now, std::int16_t alarmDays) {
  const std::int16_t length = YearLength(now.Year);
  const std::int16_t d = Wrap16(DayOfYear(event) - DayOfYear(now));
  if (Abs16(d) < Wrap16(length - alarmDays)) {
    return d;
  }
  // A wrap counts only when it brings the event nearer: with AlarmDays of half a year or more the
  // bounds alone would carry events further away, today's included.
  const std::int16_t nextYear = Wrap16(d + length);
  if (d <= Wrap16(alarmDays - length) && Abs16(nextYear) < Abs16(d)) {
    return nextYear;  // early next year
  }
  const std::int16_t lastYear = Wrap16(d - length);
  if (d >= Wrap16(length - alarmDays) && Abs16(lastYear) < Abs16(d)) {
    return lastYear;  // late last year
  }
  return d;
}

bool IsWithinAlarm(std::int16_t difference, std::int16_t alarmDays) {
  return Abs16(difference) <= alarmDays;
}

}  // namespace jb
