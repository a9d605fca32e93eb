#include "cli/MomentClock.h"

#include <chrono>

namespace jb {

namespace {

std::chrono::year_month_day ToChrono(CalendarDate date) {
  return std::chrono::year{date.Year} / std::chrono::month{static_cast<unsigned>(date.Month)} /
         std::chrono::day{static_cast<unsigned>(date.Day)};
}

}  // namespace

bool IsCalendarDate(CalendarDate date) {
  return date.Year >= 1 && date.Year <= 9999 && date.Month >= 1 && date.Month <= 12 &&
         date.Day >= 1 && ToChrono(date).ok();
}

std::int8_t DayOfWeekOf(CalendarDate date) {
  const std::chrono::weekday weekday{std::chrono::sys_days{ToChrono(date)}};
  return static_cast<std::int8_t>(weekday.c_encoding());
}

TDateStamp MomentClock::Read() {
  TDateStamp stamp = date_ && time_ ? TDateStamp{} : clock_.Read();
  if (date_) {
    stamp.Year = date_->Year;
    stamp.Month = date_->Month;
    stamp.Day = date_->Day;
    stamp.DayOfWeek = DayOfWeekOf(*date_);
  }
  if (time_) {
    stamp.Hour = time_->Hour;
    stamp.Minute = time_->Minute;
  }
  return stamp;
}

}  // namespace jb
