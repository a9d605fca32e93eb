#pragma once
// Writing EREIGNIS.DAT and EREIGNIS.TMP, always whole: the new content goes to a scratch file that
// is renamed over the old one, so a failure at any step leaves the old file as it was. For
// EREIGNIS.DAT the scratch file is flushed to disk before the rename.
// Reading either whole, for the steps that work on all records at once.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/IoError.h"
#include "calendar/EventFile.h"
#include "calendar/EventRecord.h"

namespace jb {

// The bytes of the file at path, read in one go; nothing where it does not exist (ENOENT). Throws
// IoError: at openPlace where it exists but cannot be opened (a directory, a FIFO, no permission),
// at places.Read and places.Close. Throws FileTooLarge, naming the file by its name without the
// folder, where it is beyond kMaxFileBytes: nothing of it is read.
std::optional<std::string> ReadEventFileBytes(const std::string& path, IoPlace openPlace,
                                              const EventFilePlaces& places);

// The whole records of bytes; a trailing part shorter than a record is left out.
std::vector<TEventRecord> EventRecordsFromBytes(std::string_view bytes);

// The records one after another, 82 bytes each.
std::string EventRecordsBytes(std::span<const TEventRecord> records);

// Replaces workDir's EREIGNIS.DAT with bytes (the failure places 0002:0005 to 0002:000A). A file
// that exists but that this process may not write is refused untouched with AccessDenied at the
// create place: a rename would replace a file the user has made read-only. Where EREIGNIS.DAT is a
// symbolic link, the file it leads to is replaced; the file keeps its permission bits.
void ReplaceEventFile(std::string_view workDir, std::string_view bytes);

// The same for EREIGNIS.TMP, at its places 0004:x, but not flushed to disk, so its flush place
// 0004:0006 is never reached: it is the program's scratch copy, never read back as the user's
// events. After a crash of the machine it may be old, empty or part-written.
void ReplaceEventTemp(std::string_view workDir, std::string_view bytes);

// The copies of EREIGNIS.DAT kept before a rewrite that cannot be undone.
enum class EventBackup {
  Cut,   // EREIGNIS.BAK: before lines were cut to the width of a record
  Utf8,  // EREIGNIS.UTF8.BAK: before its UTF-8 lines were converted to Windows-1252
};

// Replaces workDir's copy with bytes, flushed to disk, as ReplaceEventFile replaces EREIGNIS.DAT,
// at its places (0008:x, 0009:x), read-only copies refused alike.
void ReplaceEventBackup(std::string_view workDir, EventBackup backup, std::string_view bytes);

// Every record of workDir's EREIGNIS.TMP. Throws IoError at EREIGNIS.TMP's places; a trailing part
// shorter than a record is a read error, not dropped. Throws FileTooLarge beyond kMaxFileBytes.
std::vector<TEventRecord> ReadEventTemp(std::string_view workDir);

}  // namespace jb
