#pragma once
// Events read from another program's file, an address book's vCards or a calendar's iCalendar,
// before they become records of EREIGNIS.DAT: texts still in UTF-8, dates as days of the calendar.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "calendar/EventRecord.h"

namespace jb {

// What an event is, for the closing box's count.
enum class ForeignKind { Birthday, Anniversary, Deathday, Other };

struct ForeignEvent {
  ForeignKind kind = ForeignKind::Other;
  std::string name;      // UTF-8, as the file gives it
  std::string occasion;  // UTF-8: "Geburtstag", "Hochzeitstag", "Todestag", or the file's label
  int month = 0;         // 1 to 12
  int day = 0;           // 1 to 31, a day the month has (29 February included)
  int year = 0;          // 0: not known, and the year columns stay blank
  // The 80 columns of a record the program itself put out (the calendar's X-JAHRESBOTE-RECORD),
  // stored as they are in place of the fields above.
  std::optional<std::array<char, kEventLineWidth>> record;
  // UTF-8: the UID of the card (vCard UID) it came from, as the card gives it; empty where the
  // card has none, and for a calendar's events.
  std::string uid;
};

struct ForeignFile {
  bool recognised = false;  // at least one card (BEGIN:VCARD), or a VCALENDAR
  std::size_t sources = 0;  // the cards, or the calendar's events, read
  std::vector<ForeignEvent> events;
  std::size_t unreadable = 0;           // cards or calendar events that could not be read
  std::size_t firstUnreadableLine = 0;  // the line (from 1) where the first of them begins
  std::size_t textDates = 0;            // dates given as text ("im Frühjahr"), skipped
  std::size_t notYearly = 0;            // calendar events that do not repeat every year, skipped
};

}  // namespace jb
