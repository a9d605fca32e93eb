#pragma once
// The import of the events of another program's file (ForeignFile) into EREIGNIS.DAT: converted to
// records, each event stored once, appended and sorted, and EREIGNIS.DAT replaced whole. Texts of
// boxes are Windows-1252.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/FileDescriptor.h"
#include "calendar/EventRecord.h"
#include "exchange/ForeignEvents.h"

namespace jb {

class MessageBoxService;
class WaitCursor;

// Where the events came from, for the closing box's words.
enum class ForeignSource { Contacts, Calendar };

// The captions of the two imports' boxes: their menu items' names.
inline constexpr std::string_view kContactsImportCaption = "Kontakte importieren";
inline constexpr std::string_view kCalendarImportCaption = "Kalender importieren";
std::string_view ForeignImportCaption(ForeignSource source);

// The refusal of a file that holds nothing of its kind, with OK after the exclamation beep.
inline constexpr std::string_view kNoContactsText =
    "Diese Datei enth\xE4lt keine Kontakte im vCard-Format.";
inline constexpr std::string_view kNoCalendarText =
    "Diese Datei enth\xE4lt keinen Kalender im iCalendar-Format.";

// What an import did.
struct ForeignImportReport {
  std::size_t birthdays = 0;  // new events stored, by kind
  std::size_t anniversaries = 0;
  std::size_t deathdays = 0;
  std::size_t others = 0;
  std::size_t alreadyThere = 0;  // left out: already in EREIGNIS.DAT, or earlier in the file
  std::size_t namesChanged = 0;  // names with characters outside Windows-1252 transliterated
  std::size_t textsCut = 0;      // names and event texts longer than their columns
  std::size_t badDates = 0;      // left out: a month or a day that no year has
};

// One event on its way into EREIGNIS.DAT.
struct ForeignRecord {
  TEventRecord record;
  bool nameChanged = false;  // the name held characters that Windows-1252 cannot hold as they are
  std::size_t textsCut = 0;  // of the name and the event text, those cut at their columns
};

// The record of event: the date in digits (a year outside 1 to 2999 blank), the texts in
// Windows-1252 (Utf8ToCp1252) with control characters as blanks, cut at their columns; or the
// record event carries, as it is. Nothing where the month or the day is none of the calendar.
std::optional<ForeignRecord> ForeignEventRecord(const ForeignEvent& event);

// The import file read whole, from its start, within kMaxFileBytes. Throws IoError at the exchange
// file's places, and FileTooLarge.
std::string ReadForeignFile(const FileDescriptor& file);

// Adds the events of file to workDir's EREIGNIS.DAT (a missing one is an empty list and is
// created), then sorted as SortEventFile sorts, through a file replaced whole: on IoError it is
// byte for byte as it was. An event whose record has the date columns, the event text and the
// name of one already there, or of one earlier in the file, is left out; where nothing is new,
// nothing is written. Throws IoError, and FileTooLarge for an EREIGNIS.DAT beyond the
// bound, before anything is written.
ForeignImportReport MergeForeignEvents(std::string_view workDir, const ForeignFile& file);

// The closing box's text for an import of file that did report.
std::string ForeignImportSummary(const ForeignFile& file, const ForeignImportReport& report,
                                 ForeignSource source);

// The whole command on a file already read: a file that holds nothing of its kind gets a box and
// changes nothing (false); otherwise the events are merged and the closing box
// (ForeignImportSummary, OK) shown (true). wait shows while EREIGNIS.DAT is read and written, never
// over a box. Throws as MergeForeignEvents throws, without a box.
bool ImportForeignFile(std::string_view workDir, const ForeignFile& file, ForeignSource source,
                       MessageBoxService& boxes, WaitCursor& wait);

// "Kontakte importieren": the vCard file that OpenImportFile opened, read and imported; wait shows
// while it is read as well. Throws IoError, and FileTooLarge before anything is written.
bool ImportContacts(std::string_view workDir, FileDescriptor file, MessageBoxService& boxes,
                    WaitCursor& wait);

}  // namespace jb
