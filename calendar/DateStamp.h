#pragma once
// One date and time of day, and the calendar arithmetic of the announcement. All arithmetic is
// 16-bit signed with two's-complement wrap-around, as the stored data and the rules expect.

#include <cstdint>

namespace jb {

struct TEventRecord;
class Clock;

struct TDateStamp {
  std::int8_t Minute = 0;
  std::int8_t Hour = 0;
  std::int8_t Day = 0;        // 1..31 from the clock, 0..39 from an event line
  std::int8_t DayOfWeek = 0;  // 0 = Sunday
  std::int8_t Month = 0;      // 1..12 from the clock, 0..19 from an event line
  std::int16_t Year = 0;

  friend bool operator==(const TDateStamp&, const TDateStamp&) = default;
};

// Reads the clock into all six fields of stamp.
void GetNow(Clock& clock, TDateStamp& stamp);

// Gregorian leap-year rule.
bool IsLeapYear(std::int16_t year);
std::int16_t YearLength(std::int16_t year);

// Day number within the year, 1 January = 1; fields are not range-checked.
std::int16_t DayOfYear(TDateStamp stamp);

// Reads columns 1 to 10 of an event line into stamp, which starts as a copy of now; malformed
// columns give the substitute date (same day, one month back; December in January).
void ParseEventDate(const TEventRecord& line, TDateStamp& stamp, const TDateStamp& now);

// Signed distance in days of event from now, wrapped across the turn of the year when that brings
// it closer; the event is announced when |result| <= alarmDays.
std::int16_t DayDifference(TDateStamp event, TDateStamp now, std::int16_t alarmDays);
bool IsWithinAlarm(std::int16_t difference, std::int16_t alarmDays);

}  // namespace jb
