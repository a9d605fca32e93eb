#pragma once
// Bringing an EREIGNIS.DAT that is not in the regular form (lines of other lengths, lines ended by
// a lone CR or LF, a last line without its line end) into 82-byte records. The file is read as
// text lines, as the event scan reads it, so every line the scan sees becomes one record.

#include <string_view>
#include <vector>

#include "base/TextLineReader.h"
#include "calendar/EventRecord.h"

namespace jb {

// One line as read: its first 80 characters in columns 1 to 80, blanks after a shorter line, then
// CR LF. Every other character, a tab or a NUL in the name too, stays as it stands.
TEventRecord EventRecordFromLine(std::string_view line);

// Every line left in reader, one record each. Throws IoError on a read failure.
std::vector<TEventRecord> NormalizeEventLines(TextLineReader& reader);

// The records of a whole file's bytes, by the same rules; nothing can fail.
std::vector<TEventRecord> NormalizeEventBytes(std::string_view bytes);

}  // namespace jb
