#pragma once
// The events of EREIGNIS.DAT as a calendar's yearly all-day events, before any calendar format:
// on the day the announcement names each year, with the texts in UTF-8.
//
// The announcement counts an event on the day number its date columns give (calendar/DateStamp:
// DayOfYear, wrapped at the year's length by DayDifference). A calendar repeats a month and a day
// instead, so an event goes out only where that day number falls on the same month and day in a
// common and in a leap year, or, for 29 February, on day 60 (29 February in leap years, 1 March in
// the others). Dates the columns give that name no calendar day (30 February, 31 April, day 0,
// month 0 or 13 to 19) go out on the day they are announced on where that is a fixed day (31 April
// on 1 May), and are left out where it moves with the leap day (30 February on 1 or 2 March, day 0
// of March on 28 or 29 February).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/EventRecord.h"

namespace jb {

struct CalendarEntry {
  int month = 0;             // 1 to 12: the day the announcement names
  int day = 0;               // 1 to 31
  bool leapDay = false;      // 29 February in leap years, 1 March in the others (day 60)
  int startYear = 0;         // the year of the first day: see below
  bool unknownYear = false;  // the year columns hold no year
  std::string summary;       // UTF-8: "Oma: Geburtstag"; empty where name and text are blank
  std::string category;      // UTF-8: the event text, trimmed; may be empty
  std::string record;        // the record's 80 columns, as they are
  std::string uid;           // stable for an unchanged record: "<hash>-<n>@jahresbote"
};
// startYear is the event's year where the year columns hold one (0001 to 2999), so that the age a
// calendar counts is the announcement's ordinal. Where the day announced lies in the year before
// the one whose age it counts (01/00: 31 December) or after it (12/35: 4 January), it is that year
// before or after, never below 1: 01/00/1950 starts on 31 December 1949, as the announcement
// counts 31 December 1950 as day 0 of 1951 and names the first anniversary there. 29 February of a
// common year starts on day 60 of that year, 1 March. Without a year it is kUnknownStartYear.

// The start of an event whose year is not known: a leap year, so that 29 February exists.
inline constexpr int kUnknownStartYear = 1972;

struct CalendarPlan {
  std::vector<CalendarEntry> entries;  // in the order of the records
  std::size_t noFixedDay = 0;          // left out: the announcement counts them on days that move
  std::size_t malformedDate = 0;       // left out: date columns the announcement cannot read
  std::int64_t stamp = 0;              // DTSTAMP: seconds since 1970 (UTC), the event file's mtime
};

// The plan for records (82 bytes each, in file order) of a file modified at stamp.
CalendarPlan PlanCalendar(std::string_view records, std::int64_t stamp);

// What becomes of one record.
enum class RecordPlan { Entry, NoFixedDay, MalformedDate };

// The plan one record at a time, as the records are read, with the results of PlanCalendar: each
// record goes into one entry whose strings keep their capacity from record to record, so that a
// calendar of any size is planned without an allocation for each event.
class CalendarPlanner {
 public:
  // Room for the UIDs of about records records; more make room as they come.
  explicit CalendarPlanner(std::size_t records = 0);

  // The records (82 bytes each), the next ones in file order, in turn: each(plan, entry), where
  // entry holds all the record's fields if plan is Entry, and nothing that counts otherwise.
  template <typename Each>
  void PlanEach(std::string_view records, CalendarEntry& entry, Each&& each);

  // Forgets the records planned: the next is the first.
  void Restart();

 private:
  // The records are hashed a few at a time ahead of their plans, side by side, so that neither the
  // hashes' chains of multiplications nor the look-ups of their places wait for each other.
  static constexpr std::size_t kBatch = 16;
  using Hashes = std::array<std::uint64_t, kBatch>;
  // The hashes of the first records (up to kBatch), whose places it fetches; how many.
  std::size_t HashAhead(std::string_view records, Hashes& hashes);
  RecordPlan Plan(std::string_view record, std::uint64_t hash, CalendarEntry& entry);

  // The place of each hash among the records planned with it, in a table of open addressing: a
  // map of nodes would allocate one for each record.
  struct Slot {
    std::uint64_t hash = 0;
    std::size_t count = 0;  // 0: free
  };
  std::size_t SlotOf(std::uint64_t hash) const;
  std::size_t NextPlace(std::uint64_t hash);
  void Grow();

  std::vector<Slot> slots_;  // a power of two of them, at most half of them used
  std::size_t used_ = 0;
};

template <typename Each>
void CalendarPlanner::PlanEach(std::string_view records, CalendarEntry& entry, Each&& each) {
  Hashes hashes;
  std::size_t at = 0;
  while (at + kEventRecordSize <= records.size()) {
    const std::size_t n = HashAhead(records.substr(at), hashes);
    for (std::size_t i = 0; i < n; ++i, at += kEventRecordSize) {
      each(Plan(records.substr(at, kEventRecordSize), hashes[i], entry), entry);
    }
  }
}

// One event of the address book a data directory follows (KONTAKTE.DAT), as the calendar export
// puts it out after EREIGNIS.DAT's: its record and a UID made of the card's UID (its href where
// it has none) and the event text, so that one card's birthday and anniversary differ and each
// stays the same from one export to the next.
struct SubscribedEvent {
  std::array<char, kEventLineWidth> record;
  std::string uid;
};

// The hash in a UID: 64-bit FNV-1a (offset basis 0xcbf29ce484222325, prime 0x100000001b3) of the
// record's 80 columns, written as 16 lower-case hex digits. n counts identical records from 1 in
// file order, so that each has a UID of its own and keeps it while the others stay.
std::uint64_t Fnv1a64(std::string_view bytes);

// bytes in base64 (RFC 4648, with padding), as X-JAHRESBOTE-RECORD carries the record: its bytes
// come back whole, also those UTF-8 text cannot carry (NUL, the bytes Windows-1252 leaves out).
std::string Base64(std::string_view bytes);

// The same into out, which has room for Base64Size(bytes.size()); the end of what it wrote.
char* WriteBase64(std::string_view bytes, char* out);
constexpr std::size_t Base64Size(std::size_t bytes) {
  return (bytes + 2) / 3 * 4;
}

}  // namespace jb
