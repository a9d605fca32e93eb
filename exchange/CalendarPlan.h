#pragma once
// The events of EREIGNIS.DAT as a calendar's yearly all-day events, before any calendar format:
// on the day the announcement names each year, with the texts in UTF-8.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace jb {

struct CalendarEntry {
  int month = 0;             // 1 to 12: the day the announcement names
  int day = 0;               // 1 to 31
  bool leapDay = false;      // 29 February in leap years, 1 March in the others (day 60)
  int startYear = 0;         // the first year: the event's, or kUnknownStartYear
  bool unknownYear = false;  // the year columns hold no year
  std::string summary;       // UTF-8: "Oma: Geburtstag"
  std::string category;      // UTF-8: the event text
  std::string record;        // the record's 80 columns, as they are
  std::string uid;           // stable for an unchanged record: "<hash>-<n>@jahresbote"
};

// The start of an event whose year is not known: a leap year, so that 29 February exists.
inline constexpr int kUnknownStartYear = 1972;

struct CalendarPlan {
  std::vector<CalendarEntry> entries;  // in the order of the records
  std::size_t noFixedDay = 0;          // left out: the announcement counts them on days that move
  std::size_t malformedDate = 0;       // left out: date columns the announcement cannot read
  std::int64_t stamp = 0;              // DTSTAMP: seconds since 1970 (UTC), the event file's mtime
};

// The plan for records (82 bytes each, in file order) of a file modified at stamp.
CalendarPlan PlanCalendar(std::string_view records, std::int64_t stamp);

}  // namespace jb
