#pragma once
// The event editor's date field (501) and the date columns of a record: what a typed text means
// and what the field shows of a record.

#include <string>
#include <string_view>

#include "calendar/EventRecord.h"

namespace jb {

// Reads the date of a field text into the record's month, day and year columns, zero-padded, and
// returns true; for a text that is no date, returns false and leaves the record as it was.
// A date is, after any leading blanks, a day and a month of one or two digits, each followed by a
// blank or a dot, then a year of at most four digits, or none (year 0000) after the month; only
// blanks may follow. Each part is one run of digits, so that nothing typed is read as another
// date than it shows. The day is 1 to 31 and the month 1 to 12, whatever the month's length; a
// year of 1 to 99 is 1901 to 1999.
bool ReadFieldDate(std::string_view text, TEventRecord& record);

// The date field's text of record: its day and month columns as "DD.MM.", then the four year
// columns, or four blanks for the year 0000. The columns are taken as they stand.
std::string FieldDateText(const TEventRecord& record);

}  // namespace jb
