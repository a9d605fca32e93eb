/*
 * Splits a time into local calendar fields, narrowed to the stamp's small integers.
 */
#include "calendar/LocalClock.h"

namespace jb {

TDateStamp LocalDateStamp(std::time_t when) {
  std::tm local{};
  ::localtime_r(&when, &local);
  TDateStamp stamp;
  stamp.Minute = static_cast<std::int8_t>(local.tm_min);
  stamp.Hour = static_cast<std::int8_t>(local.tm_hour);
  stamp.Day = static_cast<std::int8_t>(local.tm_mday);
  stamp.DayOfWeek = static_cast<std::int8_t>(local.tm_wday);
  // tm_mon starts at 0 and tm_year at 1900, so 11 and 124 become 12 and 2024.
  stamp.Month = static_cast<std::int8_t>(local.tm_mon + 1);
  stamp.Year = static_cast<std::int16_t>(local.tm_year + 1900);
  return stamp;
}

TDateStamp LocalClock::Read() {
  return LocalDateStamp(std::time(nullptr));
}

}  // namespace jb
