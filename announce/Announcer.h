#pragma once
// The announcement: ANSAGE.TXT written anew at every refresh from the clock, EREIGNIS.DAT and
// AlarmDays, and after EREIGNIS.DAT from KONTAKTE.DAT where the data directory follows an address
// book.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/Platform.h"
#include "base/TextSink.h"
#include "calendar/Clock.h"
#include "calendar/DateStamp.h"
#include "calendar/EventRecord.h"
#include "calendar/EventText.h"

namespace jb {

class TextLineReader;

// The window fields the announcement works on; the main window owns one.
struct AnnounceState {
  std::string WorkDir;
  TDateStamp Now;
  std::int16_t AlarmDays = 2;
  bool EventPending = false;
  std::string Greeting;
  std::array<std::string, 13> MonthNames;  // 1..12, Windows-1252 bytes
  std::array<std::string, 7> DayNames;     // 0 = Sunday
  std::string BlankDate;                   // filled by FillNameTables
  std::string BlankYear;
  std::string BlankEvent;
  std::string BlankName;
};

// Takes the lines of EREIGNIS.DAT that hold a character below 32 in place of the warning boxes,
// for a reader of the announcement that has no window: a terminal reports each such line once and
// all of them, where boxes are one per character and stop after kMaxLineWarnings.
class ControlLineReport {
 public:
  virtual ~ControlLineReport() = default;
  // number counts the lines of the file from 1, as the scan reads them; line holds the characters
  // read, at most 80.
  virtual void ControlLine(std::size_t number, std::string_view line) = 0;
};

// Takes each event as the scan announces it, for a reader that acts on the events beyond the file.
class AnnouncedEventReport {
 public:
  virtual ~AnnouncedEventReport() = default;
  // line holds the characters read, at most 80; d is the day difference measured against now;
  // sentence is the sentence line as written, without its line end.
  virtual void AnnouncedEvent(std::string_view line, std::int16_t d, const TDateStamp& now,
                              std::string_view sentence) = 0;
};

// Takes the lines of EREIGNIS.DAT that were saved in UTF-8 (IsUtf8Line), which the announcement
// reads as Windows-1252 like every other line, for a reader that tells the user so.
class Utf8LineReport {
 public:
  virtual ~Utf8LineReport() = default;
  // number counts the lines of the file from 1; line holds the characters read, at most 80.
  virtual void Utf8Line(std::size_t number, std::string_view line) = 0;
};

// Takes the size of an EREIGNIS.DAT beyond kMaxFileBytes, which the scan does not read: the
// announcement keeps its header alone. For a reader that tells the user so.
class OversizeFileReport {
 public:
  virtual ~OversizeFileReport() = default;
  // size in bytes, as the scan's open found it.
  virtual void OversizeFile(std::int64_t size) = 0;
};

// Fills MonthNames, DayNames and the blank templates.
void FillNameTables(AnnounceState& state);

class Announcer {
 public:
  // sinks opens ANSAGE.TXT for writing; the default writes real files.
  Announcer(AnnounceState& state, Clock& clock, MelodyRequest& melodies, MessageBoxService& boxes,
            std::unique_ptr<TextSinkFactory> sinks = nullptr);
  ~Announcer();

  // Creates ANSAGE.TXT and writes the three header lines from Now; leaves it open.
  void WriteHeader();
  // Appends the sentences of the events within AlarmDays and closes ANSAGE.TXT. An EREIGNIS.DAT
  // beyond kMaxFileBytes is not read (millions of lines no one has typed would take minutes): it
  // adds nothing to the announcement, and the report of ReportOversizeFile hears of it.
  // KONTAKTE.DAT's events follow EREIGNIS.DAT's, announced and reported to eventReport_ the same
  // way, but for the program's own file nothing is checked or reported: a KONTAKTE.DAT that is
  // missing, beyond the bound or cannot be read adds nothing, and a failure to read it ends its
  // part of the announcement quietly. A line of KONTAKTE.DAT whose 80 columns (padded with blanks
  // as the scan pads them) equal those of a line of EREIGNIS.DAT announced in the same scan is
  // not announced again.
  void ScanEvents();
  // GetNow, WriteHeader, ScanEvents: what every refresh after start-up does.
  void Refresh();

  // Sends the control-character warnings of later scans to report, or to the boxes again when it
  // is nullptr; report must outlive the scans.
  void ReportControlLines(ControlLineReport* report) { controlReport_ = report; }
  // Tells report of the lines of later scans that were saved in UTF-8; nullptr: nobody, and no line
  // is looked at for it. report must outlive the scans.
  void ReportUtf8Lines(Utf8LineReport* report) { utf8Report_ = report; }
  // Tells report of each later scan that finds EREIGNIS.DAT beyond kMaxFileBytes; nullptr: nobody.
  // report must outlive the scans.
  void ReportOversizeFile(OversizeFileReport* report) { oversizeReport_ = report; }
  // Tells report of every event that later scans announce, after its sentence is written;
  // nullptr: nobody. report must outlive the scans.
  void ReportAnnouncedEvents(AnnouncedEventReport* report) { eventReport_ = report; }

  // Appends the sentence line of one event and an empty line, sets EventPending and asks for the
  // event's melody; called by ScanEvents, open to tests. yearShift is 1 when the day announced
  // lies in the next year, -1 when it lay in the previous one, else 0: the anniversary is counted
  // to that year.
  void WriteEventSentence(const std::array<char, 36>& name, const std::array<char, 32>& occasion,
                          const std::array<char, 4>& yearDigits, std::int16_t d,
                          std::int16_t yearShift = 0);

 private:
  AnnounceState& state_;
  Clock& clock_;
  MelodyRequest& melodies_;
  MessageBoxService& boxes_;
  std::unique_ptr<TextSinkFactory> sinks_;
  std::unique_ptr<TextSink> announce_;
  LineWarnings warnedLines_;  // the control-character boxes of this run
  ControlLineReport* controlReport_ = nullptr;
  Utf8LineReport* utf8Report_ = nullptr;
  AnnouncedEventReport* eventReport_ = nullptr;
  OversizeFileReport* oversizeReport_ = nullptr;
  std::string sentence_;  // the last sentence line written, for eventReport_
  // The lines of EREIGNIS.DAT announced in this scan, kept only where KONTAKTE.DAT is read after
  // it; a member so that its room stays from one refresh to the next.
  std::vector<std::array<char, kEventLineWidth>> announcedLines_;

  TextSink& Announce();
  void ScanContacts(TextLineReader& contacts, const TEventRecord& blank);
  // Writes the sentence of line, read characters of it, where its event is within AlarmDays and
  // wanted() agrees; whether it did.
  template <typename Wanted>
  bool AnnounceIfNear(const TEventRecord& line, std::size_t read, Wanted&& wanted);
};

}  // namespace jb
