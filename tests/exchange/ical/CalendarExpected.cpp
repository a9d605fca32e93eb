// The C++ half of the check by an independent parser (check_calendar.py): writes the awkward
// events as DIR/EREIGNIS.DAT, exports them to DIR/kalender.ics, and writes DIR/expected.txt with
// what a calendar must show of each, computed from the announcement's own date rules
// (calendar/DateStamp), for the Python side to compare with what python3-icalendar and
// python3-dateutil read from the file. One line each, fields separated by tabs:
//
//   stamp   <DTSTAMP, as 20200102T030405Z>
//   version <the program's version>
//   event   <record in base64> <first day> <year: known, unknown> <days 2020 to 2040> <summary>
//           <categories> [<UID>]
//   left    <record in base64>
//
// Days are YYYY-MM-DD, a list of them joined by commas ("-" for none), each with ":<age>" where
// the year is known: the age the announcement counts on that day. Texts are UTF-8 in hex, the
// categories joined by commas before ("-" for empty). Identical records have a line each. The
// UID is given (in hex) for the events of an address book only, whose UIDs are their own.
//
// With --contacts, the export also carries the events of an address book followed, from a
// KONTAKTE.DAT a day newer than EREIGNIS.DAT: a few of their own, with UIDs that iCalendar escapes,
// and copies of records of EREIGNIS.DAT, which the calendar holds once.
//
//   calendar_expected DIR [--contacts]

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/IoError.h"
#include "calendar/DateStamp.h"
#include "calendar/EventRecord.h"
#include "exchange/CalendarPlan.h"
#include "exchange/ical/CalendarCommands.h"
#include "tests/exchange/ical/AnnouncedDays.h"
#include "tests/exchange/ical/AwkwardEvents.h"
#include "tests/fakes/EventLine.h"

namespace {

using namespace jb;

constexpr std::int64_t kStamp = 1577934245;  // 2020-01-02 03:04:05 UTC
constexpr std::int64_t kContactsStamp = kStamp + 86400;

std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : bytes) {
    hex += kDigits[static_cast<unsigned char>(c) >> 4];
    hex += kDigits[static_cast<unsigned char>(c) & 15];
  }
  return hex.empty() ? "-" : hex;
}

std::string IsoDay(int year, int month, int day) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

// The categories a calendar shows for the event text: its parts between commas, trimmed.
std::string Categories(const std::string& text) {
  std::string list;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t comma = text.find(',', at);
    if (comma == std::string::npos) {
      comma = text.size();
    }
    const std::string part = text.substr(at, comma - at);
    const std::size_t first = part.find_first_not_of(' ');
    if (first != std::string::npos) {
      list +=
          (list.empty() ? "" : ",") + part.substr(first, part.find_last_not_of(' ') + 1 - first);
    }
    at = comma + 1;
  }
  return list;
}

// The first day the calendar shows: the one announced for the event's own year, the first of
// year 1 where that would be in year 0, and 1972's without a year.
test::AnnouncedDay FirstDay(const TEventRecord& record, int year) {
  if (year == 0) {
    return test::AnnouncedDaysIn(record, kUnknownStartYear).front();
  }
  for (int candidate = year - 1; candidate <= year + 1; ++candidate) {
    if (candidate < 1) {
      continue;
    }
    for (const test::AnnouncedDay& day : test::AnnouncedDaysIn(record, candidate)) {
      if (day.ordinalYear == year) {
        return day;
      }
    }
  }
  return test::AnnouncedDaysIn(record, 1).front();
}

// The line of expected.txt for the record of line; uid where it is an address book's.
void WriteExpected(std::ostream& expected, const std::string& line, bool malformed,
                   const std::map<std::string, std::string>& texts, const std::string* uid) {
  const TEventRecord record = EventRecordFromBytes(line);
  const std::string columns = line.substr(0, kEventLineWidth);
  if (malformed || !test::OnAFixedDay(test::AnnouncedDays(record, 2020, 2040))) {
    expected << "left\t" << Base64(columns) << "\n";
    return;
  }
  const int year = test::YearOfColumns(record);
  const test::AnnouncedDay first = FirstDay(record, year);
  // In year 1, day 0 of January would be in year 0, which no calendar has: no age there.
  const bool counted = year != 0 && first.ordinalYear == year;
  std::string days;
  for (const test::AnnouncedDay& day : test::AnnouncedDays(record, 2020, 2040)) {
    if (std::tie(day.year, day.month, day.day) < std::tie(first.year, first.month, first.day)) {
      continue;
    }
    days += (days.empty() ? "" : ",") + IsoDay(day.year, day.month, day.day);
    if (counted) {
      days += ":" + std::to_string(day.ordinalYear - year);
    }
  }
  const auto text = texts.find(columns);
  expected << "event\t" << Base64(columns) << "\t" << IsoDay(first.year, first.month, first.day)
           << "\t" << (year == 0 ? "unknown" : "known") << "\t" << (days.empty() ? "-" : days)
           << "\t" << (text != texts.end() ? text->second : "?\t?");
  if (uid != nullptr) {
    expected << "\t" << Hex(*uid);
  }
  expected << "\n";
}

SubscribedEvent Subscribed(const std::string& line, std::string uid) {
  SubscribedEvent event;
  std::copy_n(line.begin(), kEventLineWidth, event.record.begin());
  event.uid = std::move(uid);
  return event;
}

}  // namespace

int main(int argc, char** argv) {
  const bool contacts = argc == 3 && std::string_view(argv[2]) == "--contacts";
  if (argc != 2 && !contacts) {
    std::cerr << "usage: calendar_expected DIR [--contacts]\n";
    return 2;
  }
  const std::string dir = argv[1];
  const test::AwkwardEvents awkward = test::MakeAwkwardEvents();
  std::string bytes;
  for (const std::string& line : awkward.lines) {
    bytes += line;
  }
  {
    std::ofstream out(dir + "/EREIGNIS.DAT", std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const struct timespec times[2] = {{kStamp, 0}, {kStamp, 0}};
  if (::utimensat(AT_FDCWD, (dir + "/EREIGNIS.DAT").c_str(), times, 0) != 0) {
    std::perror("utimensat");
    return 1;
  }

  // The address book's own events, and copies of a record of EREIGNIS.DAT put out and of one
  // left out.
  const std::vector<std::string> ownLines = {
      test::EventLine("05", "16", "1990", "Geburtstag",
                      "Hanna M\xFC"
                      "ller"),
      test::EventLine("02", "29", "1988", "Geburtstag", "Schalttag"),
      test::EventLine("12", "31", "", "Hochzeitstag", "Ohne Jahr"),
      test::EventLine("02", "30", "1950", "Feier", "Udo"),
  };
  const std::vector<std::string> ownUids = {"card,1;2\\3-Geburtstag", "schalt-Geburtstag",
                                            "ohne-Hochzeitstag", "udo-Feier"};
  std::vector<SubscribedEvent> subscribed;
  std::string contactBytes;
  if (contacts) {
    subscribed.push_back(Subscribed(awkward.lines.front(), "copy-of-the-first"));
    for (const std::string& line : awkward.lines) {
      if (!test::OnAFixedDay(test::AnnouncedDays(EventRecordFromBytes(line), 2020, 2040))) {
        subscribed.push_back(Subscribed(line, "copy-of-one-left-out"));
        break;
      }
    }
    for (std::size_t i = 0; i < ownLines.size(); ++i) {
      subscribed.push_back(Subscribed(ownLines[i], ownUids[i]));
      contactBytes += ownLines[i];
    }
  }
  try {
    if (ExportCalendar(dir, dir + "/kalender.ics", subscribed, contacts ? kContactsStamp : 0)
            .result != ExportResult::Written) {
      std::cerr << "the export refused its target\n";
      return 1;
    }
  } catch (const IoError& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }

  std::ofstream expected(dir + "/expected.txt", std::ios::binary);
  expected << "stamp\t" << (contacts ? "20200103T030405Z" : "20200102T030405Z") << "\nversion\t"
           << JB_VERSION << "\n";
  // Which events the calendar holds, and on which days, the announcement says; the texts are the
  // plan's, which the Python side reads back through the escapes and the folds.
  const CalendarPlan plan = PlanCalendar(bytes + contactBytes, kStamp);
  std::map<std::string, std::string> texts;
  for (const CalendarEntry& e : plan.entries) {
    texts[e.record] = Hex(e.summary) + "\t" + Hex(Categories(e.category));
  }
  for (std::size_t i = 0; i < awkward.lines.size(); ++i) {
    WriteExpected(expected, awkward.lines[i], i + awkward.malformed >= awkward.lines.size(), texts,
                  nullptr);
  }
  if (contacts) {
    for (std::size_t i = 0; i < ownLines.size(); ++i) {
      WriteExpected(expected, ownLines[i], false, texts, &ownUids[i]);
    }
  }
  return expected ? 0 : 1;
}
