#pragma once
// The calendar plan as iCalendar text (RFC 5545), written here in the bytes libical 3 writes for
// the same calendar, which a test builds through libical and holds it to: libical's serialiser
// spends some 17 µs on each event, and the calendar of a large file should take no longer than a
// few announcements of it.
//
// As libical writes it: the properties in the order below, each line ended by CR LF; TEXT values
// (UID, SUMMARY, PRODID) with backslash, semicolon and comma escaped, newline as "\n", CR,
// backspace and form feed dropped and every other byte as it is; CATEGORIES and X- values alike
// but with semicolon and comma as they are, so that CATEGORIES is the list it is given. A line of
// 75 octets or more with its CR LF is folded as libical folds it: after the last semicolon, colon
// or blank within its first 74 octets, else before the last ASCII or UTF-8 lead byte within its
// first 75, so that no UTF-8 character is split; each following line begins with a blank.
//
// Where libical writes what no calendar can read, this writes the sound form instead:
// - a fold that would fall between the CR and LF that end a property (what is left to fold is
//   exactly 73 octets and the line end): libical ends that line with a bare CR and puts the LF on
//   a line of its own; here the 73 octets end their line;
// - DTEND after 28 February of a year up to 1752 that the Julian calendar counts as leap year but
//   the Gregorian does not (1700): libical's day arithmetic gives 29 February; here 1 March;
// - DTSTAMP after the year 3000, which libical writes as a null time of month 0: here the time
//   itself, and the last second of 9999, the last year of four digits, for any later one (the
//   first second of year 0 for any before it).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "exchange/CalendarPlan.h"

namespace jb {

// The calendar's name, and the export's own properties of each VEVENT: the record's 80 columns
// in base64, which give an import of the file the event back byte for byte, and "1" where the
// record holds no year (DTSTART is then in kUnknownStartYear).
inline constexpr std::string_view kCalendarName = "Jahresbote";
inline constexpr std::string_view kRecordProperty = "X-JAHRESBOTE-RECORD";
inline constexpr std::string_view kUnknownYearProperty = "X-JAHRESBOTE-UNKNOWN-YEAR";

// One VCALENDAR (VERSION 2.0, PRODID "-//Jahresbote//Jahresbote <version>//DE", CALSCALE
// GREGORIAN, X-WR-CALNAME), written in one pass, event by event, into one buffer. With a sink, the
// buffer goes to it whenever it holds kCalendarPiece bytes or more, and at the end, so that a
// calendar of any size passes through the same small buffer; without one, it holds the whole text.
class ICalendarWriter {
 public:
  using Sink = std::function<void(std::string_view piece)>;
  static constexpr std::size_t kCalendarPiece = 128 * 1024;

  // The calendar's own lines, with room for about events events more (for a sink, for a piece);
  // DTSTAMP is stamp (seconds since 1970, UTC) in each of them.
  ICalendarWriter(std::int64_t stamp, std::string_view version, std::size_t events = 0,
                  Sink sink = {});

  // One VEVENT: UID, DTSTAMP, DTSTART and DTEND of its first day (all day), a yearly RRULE with
  // the month and the day of the month (day 60 of the year for 29 February), SUMMARY and
  // CATEGORIES where they are not empty (the event text's parts between commas, trimmed),
  // TRANSP TRANSPARENT, kUnknownYearProperty and kRecordProperty. Texts hold no NUL.
  void Write(const CalendarEntry& entry);

  // Takes back every event written that the sink has not yet received, and begins the calendar
  // anew: with a sink, its receiver takes back what it received.
  void Restart();

  // The calendar's END line; the whole text, or, with a sink, the rest to the sink and nothing.
  std::string Finish() &&;

 private:
  // Room for size bytes more after the used ones; where they begin.
  char* Room(std::size_t size);

  std::string text_;  // its first used_ bytes are the text not yet given to the sink
  std::size_t used_ = 0;
  std::string frame_;  // the calendar's own lines, before its events
  std::string stamp_;  // the DTSTAMP line, the same in every event
  std::string line_;   // one long line, copied here to be folded
  Sink sink_;
};

// The calendar of plan's entries, in their order, with DTSTAMP the plan's stamp.
std::string ICalendarText(const CalendarPlan& plan, std::string_view version);

}  // namespace jb
