#pragma once
// The line that the export writes for one record, in the interchange format that the import
// reads (exchange/ImportLine.h): no blanks outside the quotes, the date in ten characters, the
// name and the event text without their trailing blanks and with every quote doubled.

#include <string>
#include <string_view>

#include "calendar/EventRecord.h"

namespace jb {

// The longest export line: 18 characters of date, quotes and semicolons, and every character of
// the name and the event text a doubled quote.
inline constexpr std::size_t kExportLineMax = 18 + 2 * 36 + 2 * 32;

// field without its trailing blanks (but never shorter than two characters), each quote doubled.
std::string QuoteText(std::string_view field);

// The line for record, without its line end. A NUL or a Ctrl-Z anywhere in the record is written
// as a blank: a NUL would end the line for the import and a Ctrl-Z the file, and the import would
// then refuse the whole file.
std::string FormatExportLine(const TEventRecord& record);

// FormatExportLine followed by CR LF, appended to out.
void AppendExportLine(const TEventRecord& record, std::string& out);

}  // namespace jb
