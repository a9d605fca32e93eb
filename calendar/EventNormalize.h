#pragma once
// Bringing an EREIGNIS.DAT that is not in the regular form (lines of other lengths, lines ended by
// a lone CR or LF, a last line without its line end) into 82-byte records. The file is read as
// text lines, as the event scan reads it, so every line the scan sees becomes one record.

#include <string_view>
#include <vector>

#include "calendar/EventRecord.h"

namespace jb {

// One line as read: its first 80 characters in columns 1 to 80, blanks after a shorter line, then
// CR LF. Every other character, a tab or a NUL in the name too, stays as it stands.
TEventRecord EventRecordFromLine(std::string_view line);

// One record for every line of a whole file's bytes read as text, as the scan reads them.
std::vector<TEventRecord> NormalizeEventBytes(std::string_view bytes);

// Whether NormalizeEventBytes leaves out characters of bytes: a line longer than the 80 columns of
// a record, or anything behind the Ctrl-Z that ends the file. Blanks added to a short line and
// line ends made CR LF lose nothing.
bool NormalizeDropsCharacters(std::string_view bytes);

// Whether bytes are in the regular form: whole 82-byte records, each ending in CR LF with no CR or
// LF in columns 1 to 80 (IsRegularEventRecord). Only such a file can be read as records.
bool IsRegularEventBytes(std::string_view bytes);

}  // namespace jb
