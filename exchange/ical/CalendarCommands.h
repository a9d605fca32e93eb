#pragma once
// The iCalendar import and export: "Kalender importieren", "Als Kalender exportieren" and the
// terminal command jahresbote-kalender. libical's types stay inside this folder.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/FileDescriptor.h"
#include "exchange/CalendarPlan.h"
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
  std::size_t written = 0;     // events put out, the subscribed ones among them
  std::size_t noFixedDay = 0;  // left out, and why (exchange/CalendarPlan.h)
  std::size_t malformedDate = 0;
};

// The caption of the export's closing box.
inline constexpr std::string_view kCalendarExportCaption = "Als Kalender exportieren";

// workDir's EREIGNIS.DAT as one iCalendar file (a missing one: a calendar without events), with
// the counts in report: one yearly all-day VEVENT for each event the announcement names on a
// fixed day (exchange/CalendarPlan.h), DTSTAMP the file's modification time, so that an unchanged
// file gives the same bytes each time. EREIGNIS.DAT is read as the text export reads it, and left
// as it is. Throws IoError at EREIGNIS.DAT's places, and FileTooLarge.
//
// subscribed, the events of the address book workDir follows (KONTAKTE.DAT, modified at
// subscribedStamp), follow EREIGNIS.DAT's, planned the same way but each with its own UID, and
// counted in report with them; one whose record equals a record of EREIGNIS.DAT is left out, as
// the announcement names it once. DTSTAMP is then the later of the two files' times. Without
// subscribed events, and with subscribedStamp 0, the calendar is EREIGNIS.DAT's alone.
std::string CalendarText(std::string_view workDir, CalendarExportReport& report,
                         std::span<const SubscribedEvent> subscribed = {},
                         std::int64_t subscribedStamp = 0);

// CalendarText written to fd (standard output) as it is made, through one small buffer; the
// counts. EREIGNIS.DAT's form is known before the first byte goes out, as what a pipe has taken
// cannot be taken back; a read failure after it leaves what went out so far. Throws IoError
// (EREIGNIS.DAT's places, and the exchange file's write place where fd cannot be written), and
// FileTooLarge.
CalendarExportReport WriteCalendar(std::string_view workDir, int fd,
                                   std::span<const SubscribedEvent> subscribed = {},
                                   std::int64_t subscribedStamp = 0);

// Writes CalendarText to exportPath as it is made, replacing a file whole as ExportEvents replaces
// one, with the same refusal of the program's own files (result ProgramFile, nothing written).
// Throws IoError (EREIGNIS.DAT's places while it is read, then the exchange file's places).
CalendarExportReport ExportCalendar(std::string_view workDir, const std::string& exportPath,
                                    std::span<const SubscribedEvent> subscribed = {},
                                    std::int64_t subscribedStamp = 0);

// What the export put out and left out, and why, in German (Windows-1252): "41 Ereignisse als
// Kalender exportiert; 2 ausgelassen: 1 ohne festen Tag im Jahr, 1 mit unlesbarem Datum."
std::string CalendarExportSummary(const CalendarExportReport& report);

// The closing box of a written export, shown after every one: the summary under
// kCalendarExportCaption with OK. No beep: the program beeps where something went wrong, and this
// box comes every time.
void ShowCalendarExportSummary(MessageBoxService& boxes, const CalendarExportReport& report);

}  // namespace jb
