#pragma once
// The order of EREIGNIS.DAT: by month and day within the year.

#include <string>
#include <string_view>
#include <vector>

#include "calendar/EventRecord.h"

namespace jb {

// Sorts records stably by MonthDigits, then DayDigits, each compared as unsigned bytes; year and
// texts do not count, and records with equal keys keep their order. This is the end result of
// bubble passes alternating between EREIGNIS.TMP and EREIGNIS.DAT (its tests hold them as the
// reference), in one sort.
void SortEventRecords(std::vector<TEventRecord>& records);

// The same order over records held as bytes, 82 bytes each (a trailing part is left out).
std::string SortedEventBytes(std::string_view records);

// The same, with the records sorted where they stand rather than copied; a trailing part shorter
// than a record is cut off.
void SortEventBytesInPlace(std::string& records);

// Sorts records and replaces workDir's EREIGNIS.TMP, then EREIGNIS.DAT with them, as the passes
// left both files. EREIGNIS.DAT comes last, as in the old sort's last pass: its rename is the
// moment the change is made, and nothing that can fail comes after it, so a failure reported is
// one that changed nothing. Throws IoError; EREIGNIS.DAT is then as it was. The caller shows the
// wait cursor.
void StoreSortedEvents(std::string_view workDir, std::vector<TEventRecord> records);

// The same for records held as bytes, 82 bytes each.
void StoreSortedEventBytes(std::string_view workDir, std::string_view records);

// The same, sorting records where they stand (SortEventBytesInPlace), so that no second buffer
// of the file's size is needed; records holds the sorted records afterwards, even on IoError.
void StoreSortedEventBuffer(std::string_view workDir, std::string& records);

// SortEventFile: the records of workDir's EREIGNIS.TMP, stored sorted as above. EREIGNIS.TMP is
// not flushed to disk when written, so this is only for one that this run of the program wrote.
void SortEventFile(std::string_view workDir);

}  // namespace jb
