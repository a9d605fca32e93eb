#pragma once
// The calendar of a plan as libical 3 writes it through its C API: the export's own writer before
// it wrote the text itself, kept as the reference the writer is held to byte for byte.

#include <cstdint>
#include <string>
#include <string_view>

#include "exchange/CalendarPlan.h"

namespace jb::test {

// plan's calendar built of libical's components and properties, serialised by libical.
std::string LibicalCalendarText(const CalendarPlan& plan, std::string_view version);

// libical's text with the three faults the writer does not copy (exchange/ical/ICalendarWriter.h)
// written as the writer writes them instead: a line end split by a fold, DTEND on 29 February of
// a common year, and the null time libical writes for a DTSTAMP it cannot hold, which becomes
// stampLine ("DTSTAMP:99991231T235959Z"). None of them can hide another difference: each takes a
// form of bytes that the writer never writes.
std::string MendedLibicalText(std::string text, std::string_view stampLine);

}  // namespace jb::test
