/*
 * Checks ReadICalendar on calendars written out by hand, first against exact results and then
 * against bounds that must hold for damaged input. Crlf, Calendar, Yearly and Join build the
 * bytes, and the table of CalendarCases pairs them with the events and counts expected. Expected
 * and read events are both turned into lines of text by Describe and compared in order, so a
 * failing case shows whole events. The robustness tests cut, mangle or deeply nest such calendars,
 * partly reusing the table's bytes, and let ExpectSound judge the outcome, since there the exact
 * events matter less than days, years and counts that make sense.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/ForeignEvents.h"
#include "exchange/ical/CalendarCommands.h"
#include "tests/fakes/EventLine.h"

namespace jb {
namespace {

// The lines as one file with CR LF after each, as RFC 5545 has it.
std::string Crlf(const std::vector<std::string>& lines) {
  // An element may hold a fold of its own ("\r\n "), so one element can be several physical lines.
  // Keep this in mind when working out a firstUnreadableLine.
  std::string text;
  for (const std::string& line : lines)
    text += line + "\r\n";
  return text;
}

// The event lines inside a VCALENDAR of three lines: BEGIN:VCALENDAR, VERSION, PRODID.
std::string Calendar(const std::vector<std::string>& lines) {
  std::vector<std::string> all = {"BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Test//Test//DE"};
  all.insert(all.end(), lines.begin(), lines.end());
  all.push_back("END:VCALENDAR");
  return Crlf(all);
}

// A yearly all-day event, as most calendars write a birthday.
std::vector<std::string> Yearly(std::string start, std::string rule, std::string summary,
                                std::vector<std::string> more = {}) {
  // start and rule are pasted in unchecked, which lets cases pass month 13 or FREQ=YEARLI. The
  // lines of more follow SUMMARY inside the event, so they can bring a second RRULE or a whole
  // nested VALARM.
  std::vector<std::string> lines = {"BEGIN:VEVENT", "DTSTART;VALUE=DATE:" + start, "RRULE:" + rule,
                                    "SUMMARY:" + summary};
  lines.insert(lines.end(), more.begin(), more.end());
  lines.push_back("END:VEVENT");
  return lines;
}

// Flattens one level of nesting and keeps the order, adding nothing between the parts. Parts need
// not be complete components: some cases pass the calendar's own head and its END line as parts.
std::vector<std::string> Join(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Takes three octets at a time as one 24-bit group and writes it as four characters of six bits:
// "Oma" is 4F 6D 61, the values 19, 54, 53 and 33, and so "T21h". Empty input gives empty text.
std::string Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    // The cast to an unsigned octet comes before the shift because char may be signed: 0xFC, the u
    // umlaut of a record, would otherwise widen to a negative number and set bits above its own
    // eight.
    std::uint32_t group = static_cast<std::uint8_t>(bytes[at]) << 16;
    // Octets missing from the last group leave zero bits, so the character that holds the rest of
    // the last octet still comes out right: "Om" gives 19, 54 and 52.
    if (at + 1 < bytes.size())
      group |= static_cast<std::uint8_t>(bytes[at + 1]) << 8;
    if (at + 2 < bytes.size())
      group |= static_cast<std::uint8_t>(bytes[at + 2]);
    text += kAlphabet[group >> 18 & 63];
    text += kAlphabet[group >> 12 & 63];
    // A character with no bit of an input octet in it is written as '=': one for a last group of
    // two octets ("Om" is "T20="), two for a group of one.
    text += at + 1 < bytes.size() ? kAlphabet[group >> 6 & 63] : '=';
    text += at + 2 < bytes.size() ? kAlphabet[group & 63] : '=';
  }
  return text;
}

// A content line folded after every 75 octets, as RFC 5545 asks of writers.
std::string Folded(std::string_view line) {
  // Cuts by octets without regard to characters. A record line is 20 octets of name and colon and
  // 108 of base64, 128 in all, so it becomes pieces of 75 and 53, and each case with a record also
  // tests unfolding.
  std::string folded;
  for (std::size_t at = 0; at < line.size(); at += 75) {
    // The fold goes before every piece but the first, so a line of exactly 75 octets stays whole
    // and nothing trails the last piece.
    if (at > 0)
      folded += "\r\n ";
    folded += line.substr(at, 75);
  }
  return folded;
}

// The 80 columns of a record, and its X-JAHRESBOTE-RECORD line.
std::string Columns(std::string_view month, std::string_view day, std::string_view year,
                    std::string_view occasion, std::string_view name) {
  // The text is in the record's own bytes, where an umlaut is one octet, not in the UTF-8 of the
  // calendar around it. The cut at 80 matters because a record one column shorter or longer is
  // refused, as OwnExportWithBrokenRecords shows.
  return test::EventLine(month, day, year, occasion, name).substr(0, 80);
}
// Leaves the number of columns unchecked, so that cases can pass 79 or 81. Octets numbering 79, 80
// or 81 all make 27 groups and 108 characters, so the length of the base64 text alone does not
// tell a good record from a bad one.
std::string RecordLine(std::string_view columns) {
  return Folded("X-JAHRESBOTE-RECORD:" + Base64(columns));
}

// Has no default label, so that a compiler can warn here when ForeignKind gains a value.
const char* KindName(ForeignKind kind) {
  switch (kind) {
    case ForeignKind::Birthday:
      return "Birthday";
    case ForeignKind::Anniversary:
      return "Anniversary";
    case ForeignKind::Deathday:
      return "Deathday";
    case ForeignKind::Other:
      return "Other";
  }
  // Reached only by a value outside the four above; it keeps control from running off the end of
  // the function.
  return "?";
}

// An event as one line, so that a failing case shows every field of every event.
std::string Describe(const ForeignEvent& event) {
  // Lena's leap day without a year reads "Birthday | Lena | Geburtstag | 29.2.0", the 0 standing
  // for an unknown year.
  std::string text = std::string(KindName(event.kind)) + " | " + event.name + " | " +
                     event.occasion + " | " + std::to_string(event.day) + "." +
                     std::to_string(event.month) + "." + std::to_string(event.year);
  // Appended only where there is a record, so an event that wrongly has one, or lacks one, differs
  // from the expected text. The bytes are taken with their length, so that a NUL among them would
  // not cut the text short.
  if (event.record)
    text += " | record " + std::string(event.record->data(), event.record->size());
  return text;
}

// A row of the table gives these by position. Year 0 means that the event's year is not known.
struct Expected {
  ForeignKind kind;
  std::string name;
  std::string occasion;
  int day;
  int month;
  int year;
  // Left empty, it demands that the event read has no record, rather than leaving the record
  // unchecked.
  std::string record = "";  // the 80 columns, where the event brings them
};

// Goes through a ForeignEvent and the Describe above, so that both sides are formatted by the same
// code and a change of the format cannot make them differ.
std::string Describe(const Expected& event) {
  ForeignEvent read;
  read.kind = event.kind;
  read.name = event.name;
  read.occasion = event.occasion;
  read.day = event.day;
  read.month = event.month;
  read.year = event.year;
  if (!event.record.empty()) {
    // The record has to exist before copy can write into it. copy takes no more octets than the
    // record holds, and the 80 columns of the constants below fill it.
    read.record.emplace();
    event.record.copy(read.record->data(), read.record->size());
  }
  return Describe(read);
}

// Rows are filled by position and drop the trailing values that keep their defaults, so a new
// field belongs at the end: put in between, it would shift the counts of the rows that give them.
struct CalendarCase {
  // Becomes part of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  std::string name;
  std::string bytes;
  std::vector<Expected> events;
  // Counts VEVENTs, not the events they give: in SeveralValues five sources give seven events. The
  // changed day of a series (RECURRENCE-ID) is not counted, nor are the yearly rules inside a
  // VTIMEZONE.
  std::size_t sources = 0;
  // Sources that were understood but have no fixed day in each year: single events, weekly or
  // monthly rules, an interval of two years, or a weekday such as the second Sunday in May.
  std::size_t notYearly = 0;
  // Sources with a broken rule or date, or with a rule but no start. One bad rule is enough, even
  // beside a good one.
  std::size_t unreadable = 0;
  std::size_t firstUnreadableLine = 0;
  // Tells whether the bytes are a calendar at all. A calendar without events is one, and so is a
  // bare VEVENT; a VCARD and an empty file are not.
  bool recognised = true;
  // gtest finds this by the type of its argument and prints the name where it would otherwise dump
  // the bytes of the struct.
  friend void PrintTo(const CalendarCase& c, std::ostream* os) { *os << c.name; }
};

constexpr ForeignKind kBirthday = ForeignKind::Birthday;
constexpr ForeignKind kAnniversary = ForeignKind::Anniversary;
constexpr ForeignKind kDeathday = ForeignKind::Deathday;
constexpr ForeignKind kOther = ForeignKind::Other;

// The same name stands in the event's SUMMARY in UTF-8 and here with the single octet 0xFC. The
// event read must give the name in UTF-8 and these columns unchanged.
const std::string kOmaColumns = Columns("03", "07", "1955", "Geburtstag", "Oma M\xFCller");
// The blank year must come back as 0, although the event that carries this record starts in 1972.
const std::string kLenaColumns = Columns("02", "29", "", "Geburtstag", "Lena");
// "Geb." is not taken for a birthday: the expected kind is Other, and the text stays as the
// occasion.
const std::string kOwnTextColumns = Columns("12", "24", "2001", "Geb.", "Tim");

// Events are listed in the order in which ReadICalendar must give them: by source, and within one
// source by date, each day once. BYMONTH=7,1;BYMONTHDAY=15,1 therefore expects 1 and 15 January
// before 1 and 15 July, and BYYEARDAY=1,-1,1 expects just 1 January and 31 December. Where neither
// category, record nor a contact calendar's own field names an occasion, the kind is Other and the
// occasion "Jahrestag".
std::vector<CalendarCase> CalendarCases() {
  // A day counted through the year is fixed only if common and leap years agree. BYYEARDAY=-306 is
  // day 60 of 365 or day 61 of 366, 1 March both times; -307 is 28 or 29 February, and 100 is 10
  // or 9 April, so both count as not yearly. BYYEARDAY=60 starting on 29 February is the
  // exception, read as the leap day. A limited rule must reach a second year: from 1 May 2024,
  // UNTIL=20250430 falls a day short, while 20250501 is enough.
  return {
      {"GoogleBirthdayExport",
       Crlf({"BEGIN:VCALENDAR",
             "PRODID:-//Google Inc//Google Calendar 70.9054//EN",
             "VERSION:2.0",
             "CALSCALE:GREGORIAN",
             "METHOD:PUBLISH",
             "X-WR-CALNAME:Geburtstage",
             "X-WR-TIMEZONE:Europe/Berlin",
             "BEGIN:VEVENT",
             "DTSTART;VALUE=DATE:19550307",
             "DTEND;VALUE=DATE:19550308",
             "RRULE:FREQ=YEARLY",
             "DTSTAMP:20240105T101500Z",
             "UID:2_abcdef@google.com",
             "CREATED:20200101T000000Z",
             "DESCRIPTION:",
             "LAST-MODIFIED:20200101T000000Z",
             "SEQUENCE:0",
             "STATUS:CONFIRMED",
             "SUMMARY:Oma's Geburtstag",
             "TRANSP:TRANSPARENT",
             "END:VEVENT",
             "END:VCALENDAR"}),
       {{kOther, "Oma's Geburtstag", "Jahrestag", 7, 3, 1955}},
       1},
      // Before 1970 Nextcloud starts the event in 1970 and keeps the year beside it; a year it
      // does not know is marked, a leap day is the last day of February from 1972.
      {"NextcloudContactBirthdays",
       Crlf(Join({{"BEGIN:VCALENDAR", "VERSION:2.0", "CALSCALE:GREGORIAN",
                   "PRODID:-//IDN nextcloud.com//Birthday calendar//EN"},
                  Yearly("19700315", "FREQ=YEARLY", "\xF0\x9F\x8E\x82 Opa Hans (1935)",
                         {"DTEND;VALUE=DATE:19700316", "UID:abc-1", "TRANSP:TRANSPARENT",
                          "X-NEXTCLOUD-BC-FIELD-TYPE:BDAY", "X-NEXTCLOUD-BC-UNKNOWN-YEAR:0",
                          "X-NEXTCLOUD-BC-YEAR:1935", "BEGIN:VALARM",
                          "TRIGGER;VALUE=DURATION:-PT15H", "ACTION:DISPLAY",
                          "DESCRIPTION:\xF0\x9F\x8E\x82 Opa Hans (1935)", "END:VALARM"}),
                  Yearly("19720229", "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-1", "\xF0\x9F\x8E\x82 Lena",
                         {"X-NEXTCLOUD-BC-FIELD-TYPE:BDAY", "X-NEXTCLOUD-BC-UNKNOWN-YEAR:1"}),
                  Yearly("19880612", "FREQ=YEARLY", "\xF0\x9F\x92\x8D Anna und Karl (1988)",
                         {"X-NEXTCLOUD-BC-FIELD-TYPE:ANNIVERSARY", "X-NEXTCLOUD-BC-UNKNOWN-YEAR:0",
                          "X-NEXTCLOUD-BC-YEAR:1988"}),
                  Yearly("19900102", "FREQ=YEARLY", "Death of Opa Otto (1990)",
                         {"X-NEXTCLOUD-BC-FIELD-TYPE:DEATHDATE", "X-NEXTCLOUD-BC-UNKNOWN-YEAR:0",
                          "X-NEXTCLOUD-BC-YEAR:1990"}),
                  {"END:VCALENDAR"}})),
       {{kBirthday, "Opa Hans", "Geburtstag", 15, 3, 1935},
        {kBirthday, "Lena", "Geburtstag", 29, 2, 0},
        {kAnniversary, "Anna und Karl", "Hochzeitstag", 12, 6, 1988},
        {kDeathday, "Death of Opa Otto (1990)", "Todestag", 2, 1, 1990}},
       4},
      {"AppleOmitYearAnd1604",
       Calendar(Join({Yearly("16040921", "FREQ=YEARLY;INTERVAL=1", "Geburtstag von Max",
                             {"X-APPLE-OMIT-YEAR:1604"}),
                      Yearly("19801003", "FREQ=YEARLY;INTERVAL=1", "Eva",
                             {"X-APPLE-OMIT-YEAR:1980", "CATEGORIES:Birthday"}),
                      Yearly("16040101", "FREQ=YEARLY", "Neujahr")})),
       {{kOther, "Geburtstag von Max", "Jahrestag", 21, 9, 0},
        {kBirthday, "Eva", "Geburtstag", 3, 10, 0},
        {kOther, "Neujahr", "Jahrestag", 1, 1, 0}},
       3},
      {"ThunderbirdYearlyEvents",
       Crlf(Join({{"BEGIN:VCALENDAR", "PRODID:-//Mozilla.org/NONSGML Mozilla Calendar V1.1//EN",
                   "VERSION:2.0"},
                  {"BEGIN:VEVENT", "CREATED:20230105T101010Z", "DTSTAMP:20230105T101010Z",
                   "UID:5f0c-1", "SUMMARY:Tante Erna", "RRULE:FREQ=YEARLY;BYMONTH=11;BYMONTHDAY=2",
                   "CATEGORIES:Geburtstag", "DTSTART;VALUE=DATE:19481102",
                   "DTEND;VALUE=DATE:19481103", "TRANSP:TRANSPARENT", "X-MOZ-GENERATION:1",
                   "BEGIN:VALARM", "ACTION:DISPLAY", "TRIGGER;VALUE=DURATION:-P1D",
                   "DESCRIPTION:Default Mozilla Description", "END:VALARM", "END:VEVENT"},
                  Yearly("19800612", "FREQ=YEARLY", "Meiers", {"CATEGORIES:Anniversary,Family"}),
                  Yearly("20100501", "FREQ=YEARLY;UNTIL=20300501", "Vereinsfest",
                         {"CATEGORIES:Jahrestag"}),
                  Yearly("19990808", "FREQ=YEARLY", "Lorenz", {"CATEGORIES:Namenstag"}),
                  Yearly("19700101", "FREQ=YEARLY", "Kater Moritz",
                         {"CATEGORIES:BIRTHDAY", "CATEGORIES:Tiere"}),
                  {"END:VCALENDAR"}})),
       {{kBirthday, "Tante Erna", "Geburtstag", 2, 11, 1948},
        {kAnniversary, "Meiers", "Hochzeitstag", 12, 6, 1980},
        {kOther, "Vereinsfest", "Jahrestag", 1, 5, 2010},
        {kOther, "Lorenz", "Namenstag", 8, 8, 1999},
        {kBirthday, "Kater Moritz", "Geburtstag", 1, 1, 1970}},
       5},
      // The time zone's own yearly rules are no events; the date is the one written, in its zone.
      {"OutlookDateTimeWithZones",
       Crlf({"BEGIN:VCALENDAR",
             "PRODID:-//Microsoft Corporation//Outlook 16.0 MIMEDIR//EN",
             "VERSION:2.0",
             "METHOD:PUBLISH",
             "BEGIN:VTIMEZONE",
             "TZID:W. Europe Standard Time",
             "BEGIN:STANDARD",
             "DTSTART:16011028T030000",
             "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10",
             "TZOFFSETFROM:+0200",
             "TZOFFSETTO:+0100",
             "END:STANDARD",
             "BEGIN:DAYLIGHT",
             "DTSTART:16010325T020000",
             "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3",
             "TZOFFSETFROM:+0100",
             "TZOFFSETTO:+0200",
             "END:DAYLIGHT",
             "END:VTIMEZONE",
             "BEGIN:VEVENT",
             "CLASS:PUBLIC",
             "DESCRIPTION:\\n",
             "DTEND;TZID=\"W. Europe Standard Time\":20150704T100000",
             "DTSTART;TZID=\"W. Europe Standard Time\":20150704T090000",
             "RRULE:FREQ=YEARLY;BYMONTHDAY=4;BYMONTH=7",
             "SUMMARY;LANGUAGE=de:Firmenjubil\xC3\xA4um",
             "UID:040000008200E00074C5B7101A82E008",
             "X-MICROSOFT-CDO-BUSYSTATUS:BUSY",
             "END:VEVENT",
             "BEGIN:VEVENT",
             "DTSTART:19800611T230000Z",
             "RRULE:FREQ=YEARLY;INTERVAL=1;BYMONTH=6;BYMONTHDAY=11",
             "SUMMARY:Ute",
             "CATEGORIES:Geburtstag",
             "END:VEVENT",
             "END:VCALENDAR"}),
       {{kOther, "Firmenjubil\xC3\xA4um", "Jahrestag", 4, 7, 2015},
        {kBirthday, "Ute", "Geburtstag", 11, 6, 1980}},
       2},
      // Folded inside a two-byte character and with a tab; the text comes back whole in UTF-8.
      {"FoldedLinesWithUmlauts",
       Calendar({"BEGIN:VEVENT", "DTSTART;VALUE=DATE:19410419", "RRULE:FREQ=YEARLY",
                 "SUMMARY:Gro\xC3\r\n \x9Fmutter J\xC3\xBCrgens\\, geb. M\xC3\xB6", "\tller",
                 "CATEGORIES:Geburts", " tag", "END:VEVENT"}),
       {{kBirthday, "Gro\xC3\x9Fmutter J\xC3\xBCrgens, geb. M\xC3\xB6ller", "Geburtstag", 19, 4,
         1941}},
       1},
      {"OwnExportWithRecords",
       Calendar(Join(
           {Yearly("19550307", "FREQ=YEARLY", "Oma M\xC3\xBCller: Geburtstag",
                   {"UID:1a2b-1@jahresbote", "CATEGORIES:Geburtstag", RecordLine(kOmaColumns)}),
            Yearly("19720229", "FREQ=YEARLY;BYYEARDAY=60", "Lena: Geburtstag",
                   {"UID:1a2b-2@jahresbote", "CATEGORIES:Geburtstag", "X-JAHRESBOTE-UNKNOWN-YEAR:1",
                    RecordLine(kLenaColumns)}),
            Yearly("20011224", "FREQ=YEARLY", "Tim: Geb.",
                   {"CATEGORIES:Geb.", RecordLine(kOwnTextColumns)})})),
       {{kBirthday, "Oma M\xC3\xBCller", "Geburtstag", 7, 3, 1955, kOmaColumns},
        {kBirthday, "Lena", "Geburtstag", 29, 2, 0, kLenaColumns},
        {kOther, "Tim", "Geb.", 24, 12, 2001, kOwnTextColumns}},
       3},
      // A record of another length, or not base64, is no record: the event is read as written.
      {"OwnExportWithBrokenRecords",
       Calendar(Join(
           {Yearly("19500101", "FREQ=YEARLY", "Opa: Geburtstag",
                   {"CATEGORIES:Geburtstag", RecordLine(kOmaColumns.substr(0, 79))}),
            Yearly("19500202", "FREQ=YEARLY", "Ida: Geburtstag",
                   {"CATEGORIES:Geburtstag", RecordLine(kOmaColumns + " ")}),
            Yearly("19500303", "FREQ=YEARLY", "Udo: Geburtstag",
                   {"CATEGORIES:Geburtstag", "X-JAHRESBOTE-RECORD:" + std::string(108, '*')})})),
       {{kBirthday, "Opa: Geburtstag", "Geburtstag", 1, 1, 1950},
        {kBirthday, "Ida: Geburtstag", "Geburtstag", 2, 2, 1950},
        {kBirthday, "Udo: Geburtstag", "Geburtstag", 3, 3, 1950}},
       3},
      {"LeapDayForms",
       Calendar(Join({Yearly("19880229", "FREQ=YEARLY;BYYEARDAY=60", "Day sixty"),
                      Yearly("19880229", "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-1", "Last of February"),
                      Yearly("19880229", "FREQ=YEARLY;BYMONTHDAY=-1", "Last of its month"),
                      Yearly("19880229", "FREQ=YEARLY", "As it starts")})),
       {{kOther, "Day sixty", "Jahrestag", 29, 2, 1988},
        {kOther, "Last of February", "Jahrestag", 29, 2, 1988},
        {kOther, "Last of its month", "Jahrestag", 29, 2, 1988},
        {kOther, "As it starts", "Jahrestag", 29, 2, 1988}},
       4},
      // The last day of February starting on 28 February is 28 or 29 February: no fixed day.
      {"DaysCountedFromTheEnd",
       Calendar(Join({Yearly("20000131", "FREQ=YEARLY;BYMONTH=1;BYMONTHDAY=-1", "Januar"),
                      Yearly("20000401", "FREQ=YEARLY;BYMONTH=4;BYMONTHDAY=-1", "April"),
                      Yearly("20001201", "FREQ=YEARLY;BYYEARDAY=-1", "Silvester"),
                      Yearly("20000301", "FREQ=YEARLY;BYYEARDAY=-306", "Erster Maerz"),
                      Yearly("20010228", "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-1", "Februar"),
                      Yearly("20000228", "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-2", "Februar"),
                      Yearly("20000409", "FREQ=YEARLY;BYYEARDAY=100", "Tag 100"),
                      Yearly("20001231", "FREQ=YEARLY;BYYEARDAY=-307", "Tag -307")})),
       {{kOther, "Januar", "Jahrestag", 31, 1, 2000},
        {kOther, "April", "Jahrestag", 30, 4, 2000},
        {kOther, "Silvester", "Jahrestag", 31, 12, 2000},
        {kOther, "Erster Maerz", "Jahrestag", 1, 3, 2000}},
       8,
       4},
      // One event for each day a rule names; days no month has never occur.
      {"SeveralValues",
       Calendar(Join({Yearly("20000101", "FREQ=YEARLY;BYMONTH=7,1;BYMONTHDAY=15,1", "Vier"),
                      Yearly("20000430", "FREQ=YEARLY;BYMONTH=2,4;BYMONTHDAY=30", "April"),
                      Yearly("20000101", "FREQ=YEARLY;BYYEARDAY=1,-1,1", "Rand"),
                      Yearly("20000101", "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30,31", "Nie"),
                      Yearly("20000101", "FREQ=YEARLY;BYMONTH=1,2;BYMONTHDAY=-1", "Halb")})),
       {{kOther, "Vier", "Jahrestag", 1, 1, 2000},
        {kOther, "Vier", "Jahrestag", 15, 1, 2000},
        {kOther, "Vier", "Jahrestag", 1, 7, 2000},
        {kOther, "Vier", "Jahrestag", 15, 7, 2000},
        {kOther, "April", "Jahrestag", 30, 4, 2000},
        {kOther, "Rand", "Jahrestag", 1, 1, 2000},
        {kOther, "Rand", "Jahrestag", 31, 12, 2000}},
       5,
       2},
      {"MonthOrDayFromTheStart",
       Calendar(Join({Yearly("19600310", "FREQ=YEARLY;BYMONTHDAY=20", "Tag aus der Regel"),
                      Yearly("19600310", "FREQ=YEARLY;BYMONTH=9", "Monat aus der Regel")})),
       {{kOther, "Tag aus der Regel", "Jahrestag", 20, 3, 1960},
        {kOther, "Monat aus der Regel", "Jahrestag", 10, 9, 1960}},
       2},
      {"NotEveryYear",
       Calendar(
           Join({{"BEGIN:VEVENT", "DTSTART;VALUE=DATE:20240501", "SUMMARY:Einmal", "END:VEVENT"},
                 Yearly("20240501", "FREQ=WEEKLY;BYDAY=MO", "Montags"),
                 Yearly("20240501", "FREQ=MONTHLY;BYMONTHDAY=1", "Monatlich"),
                 Yearly("20240501", "FREQ=DAILY", "Jeden Tag"),
                 Yearly("20240501", "FREQ=YEARLY;INTERVAL=2", "Jedes zweite Jahr"),
                 Yearly("20240512", "FREQ=YEARLY;BYMONTH=5;BYDAY=2SU", "Muttertag"),
                 Yearly("20240501", "FREQ=YEARLY;COUNT=1", "Einmal gezaehlt"),
                 Yearly("20240501", "FREQ=YEARLY;UNTIL=20250430", "Bis vor dem zweiten"),
                 Yearly("20240501", "FREQ=YEARLY;BYMONTH=5;BYMONTHDAY=1;BYSETPOS=1", "Position"),
                 Yearly("20240501", "FREQ=YEARLY", "Und woechentlich", {"RRULE:FREQ=WEEKLY"}),
                 // Counted and yearly, but more than once: as many years as the calendar has.
                 Yearly("20240501", "FREQ=YEARLY;COUNT=2", "Zweimal"),
                 Yearly("20240501", "FREQ=YEARLY;UNTIL=20250501T000000Z", "Bis zum zweiten")})),
       {{kOther, "Zweimal", "Jahrestag", 1, 5, 2024},
        {kOther, "Bis zum zweiten", "Jahrestag", 1, 5, 2024}},
       12,
       10},
      // Counted at the physical line of the first event that cannot be read, its BEGIN:VEVENT.
      {"UnreadableEvents",
       Calendar(Join({Yearly("19550307", "FREQ=YEARLY", "Gu\r\n t"),
                      Yearly("19550307", "FREQ=YEARLI", "Kaputt"),
                      Yearly("19550307", "FREQ=YEARLY;BYMONTH=13", "Monat 13"),
                      {"BEGIN:VEVENT", "RRULE:FREQ=YEARLY", "SUMMARY:Ohne Beginn", "END:VEVENT"},
                      Yearly("19551307", "FREQ=YEARLY", "Beginn im Monat 13"),
                      Yearly("19550307", "FREQ=YEARLY;X-UNBEKANNT=1", "Unbekannter Teil"),
                      Yearly("19550307", "FREQ=YEARLY", "Zweite Regel kaputt", {"RRULE:FOO"}),
                      Yearly("19550307", "FREQ=YEARLY", "Auch gut")})),
       {{kOther, "Gut", "Jahrestag", 7, 3, 1955}, {kOther, "Auch gut", "Jahrestag", 7, 3, 1955}},
       8,
       0,
       6,
       10},
      // A rule too long for libical's parser is one that cannot be read; a name that long is none.
      {"OverlongLines",
       Calendar(Join({Yearly("19550307", "FREQ=YEARLY;BYMONTH=3" + std::string(9000, ' ') + ";",
                             "Lange Regel"),
                      Yearly("19550307", "FREQ=YEARLY", Folded(std::string(9000, 'N')))})),
       {{kOther, "", "Jahrestag", 7, 3, 1955}},
       2,
       0,
       1,
       4},
      {"SeveralCalendarsInOneFile",
       Calendar(Yearly("19550307", "FREQ=YEARLY", "Erster")) +
           Calendar(Yearly("19660408", "FREQ=YEARLY", "Zweiter")),
       {{kOther, "Erster", "Jahrestag", 7, 3, 1955}, {kOther, "Zweiter", "Jahrestag", 8, 4, 1966}},
       2},
      {"BareEventWithoutCalendar",
       Crlf({"BEGIN:VEVENT", "DTSTART:19550307", "RRULE:FREQ=YEARLY", "SUMMARY:Allein",
             "END:VEVENT"}),
       {{kOther, "Allein", "Jahrestag", 7, 3, 1955}},
       1},
      // Names are case-insensitive, LF alone ends lines, and a byte order mark may open the file.
      {"LowerCaseLfOnlyAndByteOrderMark",
       "\xEF\xBB\xBF"
       "begin:vevent\ndtstart;value=date:19550307\nrrule:freq=yearly\nsummary:Klein\n"
       "x-jahresbote-unknown-year:1\ncategories:birthday\nend:vevent\n",
       {{kBirthday, "Klein", "Geburtstag", 7, 3, 0}},
       1},
      // A changed day of a series belongs to the series, which is read once.
      {"ChangedOccurrenceOfASeries",
       Calendar(
           Join({Yearly("19550307", "FREQ=YEARLY", "Serie", {"UID:s1"}),
                 {"BEGIN:VEVENT", "UID:s1", "RECURRENCE-ID;VALUE=DATE:20240307",
                  "DTSTART;VALUE=DATE:20240309", "SUMMARY:Serie (verschoben)", "END:VEVENT"}})),
       {{kOther, "Serie", "Jahrestag", 7, 3, 1955}},
       1},
      // A VEVENT whose END is missing ends where the next one begins, or where the file does.
      {"MissingEnds",
       Crlf({"BEGIN:VCALENDAR", "BEGIN:VEVENT", "DTSTART:19550307", "RRULE:FREQ=YEARLY",
             "SUMMARY:Ohne Ende", "BEGIN:VEVENT", "DTSTART:19660408", "RRULE:FREQ=YEARLY",
             "SUMMARY:Abgeschnitten"}),
       {{kOther, "Ohne Ende", "Jahrestag", 7, 3, 1955},
        {kOther, "Abgeschnitten", "Jahrestag", 8, 4, 1966}},
       2},
      {"NoCalendar",
       Crlf({"BEGIN:VCARD", "VERSION:3.0", "FN:Oma", "BDAY:1955-03-07", "END:VCARD"}),
       {},
       0,
       0,
       0,
       0,
       false},
      {"EmptyFile", "", {}, 0, 0, 0, 0, false},
      {"CalendarWithoutEvents", Calendar({}), {}, 0},
  };
}

// Holds no state; it ties the parameter type to the name that TEST_P and the instantiation below
// share.
class ReadICalendarTest : public ::testing::TestWithParam<CalendarCase> {};

TEST_P(ReadICalendarTest, GivesTheYearlyEventsAndCountsTheRest) {
  const CalendarCase& c = GetParam();
  const ForeignFile file = ReadICalendar(c.bytes);
  std::vector<std::string> expected;
  for (const Expected& event : c.events)
    expected.push_back(Describe(event));
  std::vector<std::string> read;
  for (const ForeignEvent& event : file.events)
    read.push_back(Describe(event));
  // Comparing the whole lists at once shows missing, additional and reordered events in a single
  // failure. The checks go on after a mismatch, so the counts are reported along with it.
  EXPECT_EQ(read, expected);
  EXPECT_EQ(file.recognised, c.recognised);
  EXPECT_EQ(file.sources, c.sources);
  EXPECT_EQ(file.notYearly, c.notYearly);
  EXPECT_EQ(file.unreadable, c.unreadable);
  EXPECT_EQ(file.firstUnreadableLine, c.firstUnreadableLine);
  // Has no field in CalendarCase because it must be zero for every row.
  EXPECT_EQ(file.textDates, 0u);
}

// The last argument names each test after its row, as in
// Calendars/ReadICalendarTest.GivesTheYearlyEventsAndCountsTheRest/EmptyFile, so that one case can
// be picked by a filter and keeps its name when rows move.
INSTANTIATE_TEST_SUITE_P(Calendars, ReadICalendarTest, ::testing::ValuesIn(CalendarCases()),
                         [](const auto& row) { return row.param.name; });

// What any input must give: days that exist, years of four digits, counts that add up.
void ExpectSound(const ForeignFile& file, std::size_t lines, const std::string& input) {
  // Attaches the input to any failure below. A failed ASSERT leaves only this function, so the
  // caller's loop goes on to its next input.
  SCOPED_TRACE(input);
  for (const ForeignEvent& event : file.events) {
    ASSERT_GE(event.month, 1);
    ASSERT_LE(event.month, 12);
    ASSERT_GE(event.day, 1);
    // 29 is allowed in February whatever the year, because a leap day may come with year 0 or with
    // a year that the calendar states separately from the start.
    ASSERT_LE(event.day, event.month == 2 ? 29 : 31);
    // 0 is allowed as the mark of an unknown year.
    ASSERT_GE(event.year, 0);
    ASSERT_LE(event.year, 9999);
  }
  // A source is counted as not yearly or as unreadable, never as both; what is left over gave
  // events.
  ASSERT_LE(file.notYearly + file.unreadable, file.sources);
  // The line number and the count go together: neither may be set without the other.
  ASSERT_EQ(file.unreadable > 0, file.firstUnreadableLine > 0);
  ASSERT_LE(file.firstUnreadableLine, lines);
  // Holds in this direction only: a recognised calendar may well have no sources.
  if (file.sources > 0) {
    ASSERT_TRUE(file.recognised);
  }
}

std::size_t LineCount(std::string_view bytes) {
  // The one added stands for a last line without an LF, so empty input has one line. For text that
  // ends in LF this is one more than its lines, which does no harm to the upper limit it serves
  // as.
  return static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
}

// Every case at once, so that each cut falls in every kind of line.
std::string AllCases() {
  // Nothing separates the cases, so a calendar left open by one runs into the next, and the byte
  // order mark of one lands in the middle of the text.
  std::string all;
  for (const CalendarCase& c : CalendarCases())
    all += c.bytes;
  return all;
}

TEST(ReadICalendarRobustnessTest, EveryTruncationOfAGoodFileIsReadSoundly) {
  // The three events bring together a fold, a folded record, a nested alarm, both ways of writing
  // a leap day and a quoted parameter, so that the cuts pass through each of them.
  const std::string whole = Calendar(
      Join({Yearly("19550307", "FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=7", "Oma M\xC3\xBC\r\n ller",
                   {"CATEGORIES:Birthday", RecordLine(kOmaColumns), "BEGIN:VALARM",
                    "ACTION:DISPLAY", "END:VALARM"}),
            Yearly("19720229", "FREQ=YEARLY;BYYEARDAY=60", "Lena", {"X-JAHRESBOTE-UNKNOWN-YEAR:1"}),
            Yearly("19880229", "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-1", "Jan",
                   {"DTEND;TZID=\"W. Europe Standard Time\":19880229T100000"})}));
  // Makes sure that the uncut sample gives all its events; the limit in the loop below would mean
  // little if it did not.
  const ForeignFile full = ReadICalendar(whole);
  ASSERT_EQ(full.events.size(), 3u);
  // Runs from the empty prefix to the whole file, one octet at a time, and so also cuts between CR
  // and LF and between the two octets of the umlaut.
  for (std::size_t size = 0; size <= whole.size(); ++size) {
    const std::string cut = whole.substr(0, size);
    const ForeignFile file = ReadICalendar(cut);
    ExpectSound(file, LineCount(cut), cut);
    // A cut may turn a rule into another valid one, as BYYEARDAY=60 into BYYEARDAY=6, but each
    // VEVENT of the sample still names one day at most, so no cut can add events.
    ASSERT_LE(file.events.size(), full.events.size());
  }
}

// Bytes changed, dropped and repeated at random, and lines of the format put in where they do
// not belong; from a fixed seed, so that a failure comes back on every run.
TEST(ReadICalendarRobustnessTest, MangledFilesAreReadSoundly) {
  const std::string good = AllCases();
  // Some pieces are whole lines, others stop short, so that the bytes after the insertion become
  // their value, as with "BYYEARDAY=". The NUL is built with a length because the literal "\0"
  // would convert to an empty string.
  const std::vector<std::string> pieces = {"BEGIN:VEVENT\r\n",
                                           "END:VEVENT\r\n",
                                           "BEGIN:VCALENDAR\r\n",
                                           "END:VALARM\r\n",
                                           "\r\n ",
                                           "RRULE:FREQ=YEARLY;BYMONTHDAY=-1\r\n",
                                           "RRULE:FREQ=YEARLY;BYYEARDAY=",
                                           "DTSTART:1604",
                                           ";",
                                           ":",
                                           ",",
                                           "\"",
                                           "\\",
                                           "=",
                                           std::string(1, '\0'),
                                           "\xC3",
                                           "X-JAHRESBOTE-RECORD:"};
  // The standard fixes the numbers mt19937 gives for a seed, and taking remainders avoids the
  // distributions, whose results differ between libraries. The rounds still depend on the table: a
  // new case changes good, and with it the bytes of every round.
  std::mt19937 random(20240307);
  for (int round = 0; round < 300; ++round) {
    // Keeps a prefix of at least a third and less than two thirds of the text: of 9000 octets,
    // between 3000 and 5999.
    std::string bytes = good.substr(0, good.size() / 3 + random() % (good.size() / 3));
    for (int change = 0; change < 20; ++change) {
      // May equal the size, which means the end of the text. erase, insert and substr accept that
      // position; overwriting an octet does not, hence the test in the first case.
      const std::size_t at = random() % (bytes.size() + 1);
      switch (random() % 4) {
        case 0:
          if (at < bytes.size())
            bytes[at] = static_cast<char>(random() % 256);
          break;
        case 1:
          // Near the end erase removes only what is there. A count of 0 changes nothing.
          bytes.erase(at, random() % 40);
          break;
        case 2:
          // Repeats up to 199 octets in place. substr makes a copy first, so the insertion does
          // not read from the text it is moving.
          bytes.insert(at, bytes.substr(at, random() % 200));
          break;
        default:
          bytes.insert(at, pieces[random() % pieces.size()]);
          break;
      }
    }
    // The mangled bytes go along as the trace, so a failure shows the very input that caused it.
    ExpectSound(ReadICalendar(bytes), LineCount(bytes), bytes);
  }
}

// Components opened a million deep and never closed, as a broken or hostile file has them.
TEST(ReadICalendarRobustnessTest, ComponentsNestedDeepAreRead) {
  // A reader that called itself for each open component would run out of stack at this depth.
  std::string bytes = "BEGIN:VCALENDAR\r\n";
  for (int level = 0; level < 1'000'000; ++level)
    bytes += "BEGIN:X\r\n";
  // The event lies inside a million open components of a kind the reader does not know and must
  // still be found.
  bytes += Crlf(Yearly("19550307", "FREQ=YEARLY", "Tief"));
  // A BEGIN:VEVENT ends the VEVENT before it, as in MissingEnds, so these are a million empty
  // events one after another rather than one inside the other.
  for (int level = 0; level < 1'000'000; ++level)
    bytes += "BEGIN:VEVENT\r\n";
  const ForeignFile file = ReadICalendar(bytes);
  // Stops the test here if the event is missing, since the next line reads the first element.
  ASSERT_EQ(file.events.size(), 1u);
  EXPECT_EQ(file.events[0].name, "Tief");
  EXPECT_EQ(file.sources, 1'000'001u);
  // An empty VEVENT has no rule and so counts as not yearly. A missing start makes an event
  // unreadable where there is a rule, as "Ohne Beginn" in the table shows.
  EXPECT_EQ(file.notYearly, 1'000'000u);
}

}  // namespace
}  // namespace jb
