#pragma once
// The iCalendar import and export: "Kalender importieren", "Als Kalender exportieren" and the
// terminal command jahresbote-kalender. libical's types stay inside this folder.

#include <cstddef>
#include <string>
#include <string_view>

#include "base/FileDescriptor.h"
#include "exchange/ExchangeCommands.h"
#include "exchange/ForeignEvents.h"

namespace jb {

class MessageBoxService;
class WaitCursor;

// The events of an iCalendar file: every VEVENT that repeats every year. Never throws on bad
// input: what cannot be read is skipped and counted.
ForeignFile ReadICalendar(std::string_view bytes);

// "Kalender importieren": the iCalendar file that OpenImportFile opened, read and imported as
// ImportForeignFile imports. Throws IoError.
bool ImportCalendar(std::string_view workDir, FileDescriptor file, MessageBoxService& boxes,
                    WaitCursor& wait);

struct CalendarExportReport {
  ExportResult result = ExportResult::Written;
  std::size_t written = 0;     // events put out
  std::size_t noFixedDay = 0;  // left out, and why
  std::size_t malformedDate = 0;
};

// workDir's EREIGNIS.DAT as one iCalendar file (a missing one: a calendar without events), with
// the counts in report. Throws IoError at EREIGNIS.DAT's places, and FileTooLarge.
std::string CalendarText(std::string_view workDir, CalendarExportReport& report);

// Writes CalendarText to exportPath, replacing a file whole as ExportEvents replaces one, with the
// same refusal of the program's own files. Throws IoError (the exchange file's places).
CalendarExportReport ExportCalendar(std::string_view workDir, const std::string& exportPath);

// What the export put out and left out, and why, in German (Windows-1252).
std::string CalendarExportSummary(const CalendarExportReport& report);

// The closing box of a written export.
void ShowCalendarExportSummary(MessageBoxService& boxes, const CalendarExportReport& report);

}  // namespace jb
