#pragma once
// The calendar plan as iCalendar text (RFC 5545), written by libical: this adapter's own header,
// so that no libical type leaves the folder.

#include <string>
#include <string_view>

#include "exchange/CalendarPlan.h"

namespace jb {

// The calendar's name, and the export's own properties of each VEVENT: the record's 80 columns
// in base64, which give an import of the file the event back byte for byte, and "1" where the
// record holds no year (DTSTART is then in kUnknownStartYear).
inline constexpr std::string_view kCalendarName = "Jahresbote";
inline constexpr std::string_view kRecordProperty = "X-JAHRESBOTE-RECORD";
inline constexpr std::string_view kUnknownYearProperty = "X-JAHRESBOTE-UNKNOWN-YEAR";

// One VCALENDAR (VERSION 2.0, PRODID "-//Jahresbote//Jahresbote <version>//DE", CALSCALE
// GREGORIAN, X-WR-CALNAME) with one VEVENT for each entry of plan, in its order: a yearly all-day
// event from its first day, transparent, with DTSTAMP the plan's stamp. Texts are escaped and
// lines folded at 75 octets and ended by CR LF, by libical. Throws std::bad_alloc where libical
// runs out of memory.
std::string ICalendarText(const CalendarPlan& plan, std::string_view version);

}  // namespace jb
