#pragma once
// One line of the ASCII interchange format (*.txt files): three quoted fields separated by
// semicolons, the date as day.month.year, then the name, then the event text, for example
// "07.03.1955";"Max";"Geburtstag". Bytes are taken as they stand (Windows-1252).

#include <cstddef>
#include <optional>
#include <string_view>

#include "calendar/EventRecord.h"

namespace jb {

// The characters of an import line that are read; the rest of a longer line is skipped.
inline constexpr std::size_t kImportLineMax = 255;

// The record of a well-formed line, or nothing when the line is malformed. The line is taken as
// read, without its line end; a NUL ends it, and only its first kImportLineMax characters count.
std::optional<TEventRecord> ParseImportLine(std::string_view line);

}  // namespace jb
