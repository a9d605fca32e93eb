#pragma once
// The days on which the announcement names an event, found the way the announcement finds them:
// for each day of a year, ParseEventDate and DayDifference with no days ahead or behind, which
// give 0 exactly on the days announced. The oracle the calendar's days are compared with.

#include <cstdint>
#include <vector>

#include "calendar/DateStamp.h"
#include "calendar/EventRecord.h"

namespace jb::test {

struct AnnouncedDay {
  int year = 0;
  int month = 0;
  int day = 0;
  // The year the announcement counts the age to on that day (the year of the day, or the one
  // before or after where it wraps the date across the turn of the year).
  int ordinalYear = 0;
  friend bool operator==(const AnnouncedDay&, const AnnouncedDay&) = default;
};

inline int DaysInMonth(int year, int month) {
  static constexpr int kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(static_cast<std::int16_t>(year)) ? 29 : kLengths[month - 1];
}

// Every day of year on which record is announced, in date order.
inline std::vector<AnnouncedDay> AnnouncedDaysIn(const TEventRecord& record, int year) {
  std::vector<AnnouncedDay> days;
  for (int month = 1; month <= 12; ++month) {
    for (int day = 1; day <= DaysInMonth(year, month); ++day) {
      TDateStamp now;
      now.Year = static_cast<std::int16_t>(year);
      now.Month = static_cast<std::int8_t>(month);
      now.Day = static_cast<std::int8_t>(day);
      TDateStamp event;
      ParseEventDate(record, event, now);
      const std::int16_t d = DayDifference(event, now, 0);
      if (d != 0) {
        continue;
      }
      // As the announcement tells the year of a day it reached across the turn of the year.
      const int unwrapped = DayOfYear(event) - DayOfYear(now);
      const int shift = d > unwrapped ? 1 : d < unwrapped ? -1 : 0;
      days.push_back({year, month, day, year + shift});
    }
  }
  return days;
}

// The same over the years from first to last.
inline std::vector<AnnouncedDay> AnnouncedDays(const TEventRecord& record, int first, int last) {
  std::vector<AnnouncedDay> days;
  for (int year = first; year <= last; ++year) {
    const std::vector<AnnouncedDay> in = AnnouncedDaysIn(record, year);
    days.insert(days.end(), in.begin(), in.end());
  }
  return days;
}

}  // namespace jb::test
