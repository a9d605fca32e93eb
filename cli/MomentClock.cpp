/*
 * Overlays the given date or time on a reading of the wrapped clock; date checks and weekdays go
 * through std::chrono's calendar types.
 */
#include "cli/MomentClock.h"

#include <chrono>

namespace jb {

namespace {

// Builds impossible dates too, such as 30 February, which IsCalendarDate then refuses by ok().
std::chrono::year_month_day ToChrono(CalendarDate date) {
  return std::chrono::year{date.year} / std::chrono::month{static_cast<unsigned>(date.month)} /
         std::chrono::day{static_cast<unsigned>(date.day)};
}

}  // namespace

bool IsCalendarDate(CalendarDate date) {
  return date.year >= 1 && date.year <= 9999 && date.month >= 1 && date.month <= 12 &&
         date.day >= 1 && ToChrono(date).ok();
}

std::int8_t DayOfWeekOf(CalendarDate date) {
  const std::chrono::weekday weekday{std::chrono::sys_days{ToChrono(date)}};
  return static_cast<std::int8_t>(weekday.c_encoding());
}

TDateStamp MomentClock::Read() {
  // With one part missing, fields that neither part sets keep the clock's reading.
  TDateStamp stamp = date_ && time_ ? TDateStamp{} : clock_.Read();
  if (date_) {
    stamp.Year = date_->year;
    stamp.Month = date_->month;
    stamp.Day = date_->day;
    stamp.DayOfWeek = DayOfWeekOf(*date_);
  }
  if (time_) {
    stamp.Hour = time_->hour;
    stamp.Minute = time_->minute;
  }
  return stamp;
}

}  // namespace jb
