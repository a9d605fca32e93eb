#pragma once
// The terminal command's clock of a moment given in part on the command line, and the calendar
// dates it takes.

#include <cstdint>
#include <optional>

#include "calendar/Clock.h"

namespace jb {

struct CalendarDate {
  std::int16_t year = 0;
  std::int8_t month = 0;
  std::int8_t day = 0;
};

struct TimeOfDay {
  std::int8_t hour = 0;
  std::int8_t minute = 0;
};

// Whether the day exists in the Gregorian calendar (years 1 to 9999).
bool IsCalendarDate(CalendarDate date);
// 0 = Sunday, as TDateStamp counts; date must exist.
std::int8_t DayOfWeekOf(CalendarDate date);

// Reads clock and puts the given date (with its weekday) or time of day in place of its own. With
// both given, clock is not read at all.
class MomentClock : public Clock {
 public:
  MomentClock(Clock& clock, std::optional<CalendarDate> date, std::optional<TimeOfDay> time)
      : clock_(clock), date_(date), time_(time) {}
  TDateStamp Read() override;

 private:
  Clock& clock_;
  std::optional<CalendarDate> date_;
  std::optional<TimeOfDay> time_;
};

}  // namespace jb
