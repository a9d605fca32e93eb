#include <fcntl.h>
#include <gtest/gtest.h>
#include <libical/ical.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "base/Cp1252.h"
#include "base/IoError.h"
#include "calendar/DateStamp.h"
#include "calendar/EventRecord.h"
#include "exchange/CalendarPlan.h"
#include "exchange/ical/CalendarCommands.h"
#include "tests/exchange/ExchangeFixture.h"
#include "tests/exchange/ical/AnnouncedDays.h"
#include "tests/exchange/ical/AwkwardEvents.h"
#include "tests/fakes/EventLine.h"
#include "tests/fakes/ExpectIoError.h"
#include "tests/fakes/FailingCalls.h"

namespace jb {
namespace {

namespace fs = std::filesystem;
using test::CallName;
using test::EventLine;
using test::ExpectIoError;
using test::FailingCalls;
using test::ForEveryFailure;
using test::Joined;

using Day = std::tuple<int, int, int>;  // year, month, day

std::string Base64Decode(std::string_view text) {
  static const std::string kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    const std::size_t value = kAlphabet.find(c);
    if (value == std::string::npos) {
      continue;  // the padding
    }
    bits = bits << 6 | static_cast<std::uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes += static_cast<char>(bits >> count & 0xFF);
    }
  }
  return bytes;
}

// One VEVENT as libical reads it back, with the days its own recurrence iterator gives.
struct ReadEvent {
  std::string uid;
  std::string summary;
  std::vector<std::string> categories;
  icaltimetype start{};
  icaltimetype end{};
  bool transparent = false;
  int rules = 0;
  std::string record;  // X-JAHRESBOTE-RECORD, decoded
  bool unknownYear = false;
  bool iterated = false;  // libical 3 iterates no rule that starts after 2582
  std::vector<Day> days;  // from 2020 to 2040
};

constexpr int kFirstYear = 2020;
constexpr int kLastYear = 2040;

struct ComponentFree {
  void operator()(icalcomponent* component) const { icalcomponent_free(component); }
};

std::vector<ReadEvent> ReadBack(const std::string& text) {
  const std::unique_ptr<icalcomponent, ComponentFree> calendar(
      icalparser_parse_string(text.c_str()));
  EXPECT_NE(calendar, nullptr);
  std::vector<ReadEvent> events;
  if (calendar == nullptr) {
    return events;
  }
  icalcomponent* c = calendar.get();
  for (icalcomponent* e = icalcomponent_get_first_component(c, ICAL_VEVENT_COMPONENT); e != nullptr;
       e = icalcomponent_get_next_component(c, ICAL_VEVENT_COMPONENT)) {
    ReadEvent event;
    event.uid = icalcomponent_get_uid(e) != nullptr ? icalcomponent_get_uid(e) : "";
    event.summary = icalcomponent_get_summary(e) != nullptr ? icalcomponent_get_summary(e) : "";
    event.start = icalcomponent_get_dtstart(e);
    event.end = icalcomponent_get_dtend(e);
    for (icalproperty* p = icalcomponent_get_first_property(e, ICAL_ANY_PROPERTY); p != nullptr;
         p = icalcomponent_get_next_property(e, ICAL_ANY_PROPERTY)) {
      switch (icalproperty_isa(p)) {
        case ICAL_CATEGORIES_PROPERTY:
          event.categories.push_back(icalproperty_get_categories(p));
          break;
        case ICAL_TRANSP_PROPERTY:
          event.transparent = icalproperty_get_transp(p) == ICAL_TRANSP_TRANSPARENT;
          break;
        case ICAL_RRULE_PROPERTY: {
          ++event.rules;
          icalrecur_iterator* days = icalrecur_iterator_new(icalproperty_get_rrule(p), event.start);
          event.iterated = days != nullptr;
          if (days == nullptr) {
            icalerror_clear_errno();
            break;
          }
          for (icaltimetype day = icalrecur_iterator_next(days);
               !icaltime_is_null_time(day) && day.year <= kLastYear;
               day = icalrecur_iterator_next(days)) {
            if (day.year >= kFirstYear) {
              event.days.emplace_back(day.year, day.month, day.day);
            }
          }
          icalrecur_iterator_free(days);
          break;
        }
        case ICAL_X_PROPERTY: {
          const std::string name = icalproperty_get_x_name(p);
          const std::string value = icalproperty_get_x(p);
          if (name == "X-JAHRESBOTE-RECORD") {
            event.record = Base64Decode(value);
          } else if (name == "X-JAHRESBOTE-UNKNOWN-YEAR") {
            event.unknownYear = value == "1";
          }
          break;
        }
        default:
          break;
      }
    }
    events.push_back(std::move(event));
  }
  return events;
}

// Splits text at its CR LF line ends; a line end of another form is left inside its line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The content lines with their folds undone.
std::vector<std::string> Unfolded(const std::string& text) {
  std::vector<std::string> lines;
  for (const std::string& line : Lines(text)) {
    if (!line.empty() && line[0] == ' ' && !lines.empty()) {
      lines.back() += line.substr(1);
    } else {
      lines.push_back(line);
    }
  }
  return lines;
}

class CalendarExportTest : public test::ExchangeFixture {
 protected:
  std::string Text(CalendarExportReport* report = nullptr) {
    CalendarExportReport ignored;
    return CalendarText(dir.Path(), report != nullptr ? *report : ignored);
  }
  void SetModified(const std::string& name, std::int64_t seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.File(name).c_str(), times, 0), 0);
  }
};

// The file written is read back by libical, and the days its recurrence iterator gives for every
// event from 2020 to 2040 are the days the announcement names, from the event's first day on;
// what the announcement names on days that move, or cannot read, is not in it, and counted.
TEST_F(CalendarExportTest, LibicalsOwnIteratorGivesTheDaysTheAnnouncementNames) {
  const test::AwkwardEvents awkward = test::MakeAwkwardEvents();
  dir.Write("EREIGNIS.DAT", Joined(awkward.lines));
  CalendarExportReport report;
  const std::vector<ReadEvent> events = ReadBack(Text(&report));
  ASSERT_EQ(events.size(), report.written);

  std::multiset<std::string> expected;
  std::size_t moving = 0;
  for (std::size_t i = 0; i + awkward.malformed < awkward.lines.size(); ++i) {
    const TEventRecord record = EventRecordFromBytes(awkward.lines[i]);
    if (test::OnAFixedDay(test::AnnouncedDays(record, kFirstYear, kLastYear))) {
      expected.insert(awkward.lines[i].substr(0, kEventLineWidth));
    } else {
      ++moving;
    }
  }
  EXPECT_EQ(moving, 6u);  // 30, 31, 32, 35 and 39 February, and 0 March
  EXPECT_EQ(report.noFixedDay, moving);
  EXPECT_EQ(report.malformedDate, awkward.malformed);

  std::multiset<std::string> exported;
  std::set<std::string> uids;
  std::size_t compared = 0;
  for (const ReadEvent& event : events) {
    SCOPED_TRACE(event.summary);
    ASSERT_EQ(event.record.size(), kEventLineWidth);
    exported.insert(event.record);
    EXPECT_TRUE(uids.insert(event.uid).second) << event.uid;
    const TEventRecord record = EventRecordFromBytes(event.record + "\r\n");
    // A day long, all day, and no time of anyone's.
    EXPECT_TRUE(event.start.is_date);
    EXPECT_TRUE(event.end.is_date);
    icaltimetype next = event.start;
    icaltime_adjust(&next, 1, 0, 0, 0);
    EXPECT_EQ(icaltime_compare_date_only(next, event.end), 0);
    EXPECT_TRUE(event.transparent);
    EXPECT_EQ(event.rules, 1);

    // The first day is a day announced, counted to the event's own year where it has one.
    const int year = test::YearOfColumns(record);
    EXPECT_EQ(event.unknownYear, year == 0);
    const Day first{event.start.year, event.start.month, event.start.day};
    std::optional<test::AnnouncedDay> firstDay;
    for (const test::AnnouncedDay& a : test::AnnouncedDaysIn(record, event.start.year)) {
      if (Day{a.year, a.month, a.day} == first) {
        firstDay = a;
      }
    }
    ASSERT_TRUE(firstDay.has_value());
    if (year == 0) {
      EXPECT_EQ(event.start.year, kUnknownStartYear);
    } else if (!(year == 1 && firstDay->ordinalYear == 2)) {  // 31 December of year 0: none
      EXPECT_EQ(firstDay->ordinalYear, year);
    }

    std::vector<Day> days;
    std::vector<int> ages;
    for (const test::AnnouncedDay& a : test::AnnouncedDays(record, kFirstYear, kLastYear)) {
      if (Day{a.year, a.month, a.day} >= first) {
        days.emplace_back(a.year, a.month, a.day);
        ages.push_back(a.ordinalYear - year);
      }
    }
    if (!event.iterated) {
      EXPECT_GT(event.start.year, 2582);
      EXPECT_TRUE(days.empty());
      continue;
    }
    EXPECT_EQ(event.days, days);
    // The age a calendar counts is the announcement's.
    if (year != 0 && event.days == days) {
      for (std::size_t i = 0; i < days.size(); ++i) {
        EXPECT_EQ(std::get<0>(days[i]) - event.start.year, ages[i]);
      }
    }
    compared += days.size();
  }
  EXPECT_EQ(exported, expected);
  EXPECT_GT(compared, 2000u);
}

TEST_F(CalendarExportTest, TheSameFileGivesTheSameBytesStampedWithItsModificationTime) {
  dir.Write("EREIGNIS.DAT", Joined(test::MakeAwkwardEvents().lines));
  SetModified("EREIGNIS.DAT", 1577934245);  // 2020-01-02 03:04:05 UTC
  const std::string first = Text();
  EXPECT_EQ(Text(), first);
  std::size_t stamps = 0;
  std::size_t events = 0;
  for (const std::string& line : Lines(first)) {
    if (line.rfind("DTSTAMP", 0) == 0) {
      EXPECT_EQ(line, "DTSTAMP:20200102T030405Z");
      ++stamps;
    }
    events += line == "BEGIN:VEVENT" ? 1 : 0;
  }
  EXPECT_EQ(stamps, events);
  EXPECT_GT(events, 200u);

  // Touched, the file is stamped anew, and nothing else changes.
  SetModified("EREIGNIS.DAT", 1577934245 + 86400 + 1);
  std::string restamped = Text();
  for (std::size_t at = 0;
       (at = restamped.find("DTSTAMP:20200103T030406Z", at)) != std::string::npos; at += 8) {
    restamped.replace(at, 24, "DTSTAMP:20200102T030405Z");
  }
  EXPECT_EQ(restamped, first);
}

TEST_F(CalendarExportTest, TheCalendarNamesTheProgramAndItsVersion) {
  dir.Write("EREIGNIS.DAT", EventLine("03", "07", "1955", "Geburtstag", "Max"));
  const std::string text = Text();
  EXPECT_EQ(text.substr(0, text.find("BEGIN:VEVENT")),
            "BEGIN:VCALENDAR\r\n"
            "VERSION:2.0\r\n"
            "PRODID:-//Jahresbote//Jahresbote " JB_VERSION
            "//DE\r\n"
            "CALSCALE:GREGORIAN\r\n"
            "X-WR-CALNAME:Jahresbote\r\n");
  EXPECT_EQ(text.substr(text.size() - 27), "END:VEVENT\r\nEND:VCALENDAR\r\n");
}

// Every line as RFC 5545 has it: CR LF at its end and nowhere else, at most 75 octets, valid
// UTF-8 without control characters; the yearly rule with both month and day, or day 60.
TEST_F(CalendarExportTest, LinesAreFoldedUtf8EndedByCrLf) {
  dir.Write("EREIGNIS.DAT", Joined(test::MakeAwkwardEvents().lines));
  const std::string text = Text();
  const std::regex rule(
      "RRULE:FREQ=YEARLY;(BYMONTHDAY=(3[01]|[12][0-9]|[1-9]);BYMONTH=(1[0-2]|[1-9])|BYYEARDAY=60)");
  std::size_t folded = 0;
  std::size_t rules = 0;
  for (const std::string& line : Lines(text)) {
    SCOPED_TRACE(line);
    EXPECT_LE(line.size(), 75u);
    folded += line[0] == ' ' ? 1 : 0;
    for (std::size_t at = 0; at < line.size();) {
      const Utf8Char c = DecodeUtf8(line, at);
      ASSERT_TRUE(c.valid) << "at " << at;
      EXPECT_FALSE(IsControlCharacter(c.code)) << "at " << at;
      at += c.length;
    }
    if (line.rfind("RRULE", 0) == 0) {
      EXPECT_TRUE(std::regex_match(line, rule));
      ++rules;
    }
  }
  EXPECT_GT(folded, 200u);  // each record's base64, and the longest texts
  EXPECT_GT(rules, 200u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

// The texts as the calendar shows them: the characters iCalendar escapes come back from libical
// as they were, and a comma of the event text separates categories.
TEST_F(CalendarExportTest, TextsComeBackFromLibicalAsTheyWere) {
  dir.Write("EREIGNIS.DAT", Joined({EventLine("03", "07", "1955",
                                              "Gr\xF6\xDF"
                                              "enwahn \xC4rger \xDC"
                                              "bermut \xE4\xF6\xFC\xDF!",
                                              "J\xFCrgen M\xFCller-L\xFC"
                                              "denscheid \xC4\xD6\xDC\xE4\xF6\xFC\xDF \x80 \x84"
                                              "x\x93"),
                                    EventLine("04", "01", "1999", "Feier, rund; halb \\ ganz",
                                              "Max \"Maxi\" Mustermann, Dr.; C:\\Pfad"),
                                    EventLine("09", "09", "1999", "", "Nur ein Name")}));
  const std::string text = Text();
  const std::vector<ReadEvent> events = ReadBack(text);
  ASSERT_EQ(events.size(), 3u);
  // The name cut at its 36th column.
  EXPECT_EQ(events[0].summary,
            "J\xC3\xBCrgen M\xC3\xBCller-L\xC3\xBC"
            "denscheid \xC3\x84\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F \xE2\x82\xAC: "
            "Gr\xC3\xB6\xC3\x9F"
            "enwahn \xC3\x84rger \xC3\x9C"
            "bermut \xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F!");
  EXPECT_EQ(events[1].summary, "Max \"Maxi\" Mustermann, Dr.; C:\\Pfad: Feier, rund; halb \\ ganz");
  EXPECT_EQ(events[1].categories, (std::vector<std::string>{"Feier", "rund; halb \\ ganz"}));
  EXPECT_EQ(events[2].summary, "Nur ein Name");
  EXPECT_TRUE(events[2].categories.empty());
  // As written: escaped, and folded where the line would be longer than 75 octets.
  const std::vector<std::string> lines = Unfolded(text);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "SUMMARY:Max \"Maxi\" Mustermann\\, Dr.\\; C:\\\\Pfad: Feier\\, rund\\; "
                      "halb \\\\ ganz"),
            lines.end());
  EXPECT_NE(text.find("\r\n "), std::string::npos);
}

TEST_F(CalendarExportTest, AMissingEventFileGivesACalendarWithoutEvents) {
  CalendarExportReport report;
  const std::string text = Text(&report);
  EXPECT_EQ(text.find("BEGIN:VEVENT"), std::string::npos);
  EXPECT_EQ(text.substr(0, 17), "BEGIN:VCALENDAR\r\n");
  EXPECT_EQ(text.substr(text.size() - 15), "END:VCALENDAR\r\n");
  EXPECT_EQ(report.written + report.noFixedDay + report.malformedDate, 0u);

  const CalendarExportReport exported = ExportCalendar(dir.Path(), dir.File("kalender.ics"));
  EXPECT_EQ(exported.result, ExportResult::Written);
  EXPECT_EQ(dir.Read("kalender.ics"), text);
  EXPECT_FALSE(Exists("EREIGNIS.DAT"));  // nothing of the program is created
}

// A file not in the regular form is read as the records its lines make, never as shifted 82-byte
// records, and is left as it is.
TEST_F(CalendarExportTest, AnIrregularEventFileIsReadAsItsLines) {
  const std::string max = EventLine("03", "07", "1955", "Geburtstag", "Max");
  const std::string oma = EventLine("12", "24", "0000", "Heiligabend", "Oma");
  fs::create_directory(dir.File("regular"));
  dir.Write("regular/EREIGNIS.DAT", max + oma);
  const std::string irregular = max.substr(0, 47) + "\n" + oma;
  dir.Write("EREIGNIS.DAT", irregular);
  SetModified("EREIGNIS.DAT", 1000000000);
  SetModified("regular/EREIGNIS.DAT", 1000000000);
  CalendarExportReport report;
  CalendarExportReport regularReport;
  EXPECT_EQ(Text(&report), CalendarText(dir.File("regular"), regularReport));
  EXPECT_EQ(report.written, 2u);
  EXPECT_EQ(dir.Read("EREIGNIS.DAT"), irregular);
}

// The same where only a line after the first piece read shows the file irregular: what was written
// of the pieces before, and the places among identical records counted in them, start anew.
TEST_F(CalendarExportTest, AFileIrregularAfterItsFirstPiecesIsReadAsItsLinesFromTheStart) {
  std::vector<std::string> lines;
  for (int i = 0; i < 2000; ++i) {
    lines.push_back(i % 7 == 0 ? EventLine("06", "15", "1980", "Geburtstag", "Zwilling")
                               : EventLine(1 + i % 12, 1 + i % 28, "1950", "Feier",
                                           "Name " + std::to_string(i)));
  }
  lines.push_back(EventLine("02", "30", "1950", "Feier", "Udo"));
  lines.push_back(EventLine("xx", "01", "1950", "Feier", "Eva"));
  const std::string cut = lines[1900].substr(0, 47);
  lines[1900] = cut + "\n";
  dir.Write("EREIGNIS.DAT", Joined(lines));
  lines[1900] = test::PaddedLine(cut);
  fs::create_directory(dir.File("regular"));
  dir.Write("regular/EREIGNIS.DAT", Joined(lines));
  SetModified("EREIGNIS.DAT", 1000000000);
  SetModified("regular/EREIGNIS.DAT", 1000000000);
  CalendarExportReport report;
  CalendarExportReport regularReport;
  const std::string text = Text(&report);
  const std::string regular = CalendarText(dir.File("regular"), regularReport);
  EXPECT_TRUE(text == regular) << text.size() << " octets against " << regular.size();
  EXPECT_EQ(report.written, 2000u);
  EXPECT_EQ(report.noFixedDay, 1u);
  EXPECT_EQ(report.malformedDate, 1u);
  // The text streamed, several pieces of it: to a descriptor that is never rewound, and to a
  // file replaced whole, which is begun again.
  ASSERT_GT(regular.size(), 3 * 128 * 1024u);
  {
    const int fd = ::open(dir.File("out.ics").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const CalendarExportReport streamed = WriteCalendar(dir.Path(), fd);
    ::close(fd);
    EXPECT_TRUE(dir.Read("out.ics") == regular);
    EXPECT_EQ(streamed.written, 2000u);
    EXPECT_EQ(streamed.malformedDate, 1u);
  }
  dir.Write("kalender.ics", std::string(100000, 'x'));
  const CalendarExportReport exported = ExportCalendar(dir.Path(), dir.File("kalender.ics"));
  EXPECT_EQ(exported.result, ExportResult::Written);
  EXPECT_EQ(exported.written, 2000u);
  EXPECT_TRUE(dir.Read("kalender.ics") == regular);
}

TEST_F(CalendarExportTest, ExportWritesTheTextAndCountsWhatItLeftOut) {
  const test::AwkwardEvents awkward = test::MakeAwkwardEvents();
  dir.Write("EREIGNIS.DAT", Joined(awkward.lines));
  dir.Write("kalender.ics", std::string(100000, 'x'));
  CalendarExportReport text;
  const std::string expected = Text(&text);
  const CalendarExportReport report = ExportCalendar(dir.Path(), dir.File("kalender.ics"));
  EXPECT_EQ(report.result, ExportResult::Written);
  EXPECT_EQ(dir.Read("kalender.ics"), expected);
  EXPECT_EQ(report.written, text.written);
  EXPECT_EQ(report.noFixedDay, text.noFixedDay);
  EXPECT_EQ(report.malformedDate, awkward.malformed);
  EXPECT_EQ(dir.Read("EREIGNIS.DAT"), Joined(awkward.lines));
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"EREIGNIS.DAT", "kalender.ics"}));
}

// The program's own files as targets: refused untouched, as the text export refuses them.
TEST_F(CalendarExportTest, TheProgramsOwnFilesAreRefusedUntouched) {
  const std::string events = EventLine("03", "07", "1955", "Geburtstag", "Max");
  dir.Write("EREIGNIS.DAT", events);
  dir.Write("OPTIONS.DAT", std::string("\x02\x00\x10\x00", 4));
  dir.Write("KONTAKTE.DAT", EventLine("05", "16", "1990", "Geburtstag", "Hanna"));
  fs::create_directory(dir.File("ablage"));
  fs::create_symlink("../EREIGNIS.DAT", dir.File("ablage/link.ics"));
  fs::create_hard_link(dir.File("OPTIONS.DAT"), dir.File("ablage/hart.ics"));
  const auto before = dir.Snapshot();
  const auto beforeAblage = dir.Snapshot("ablage");
  // KONTAKTE.INI is refused before it exists, as the check that writes it may come later.
  for (const char* target : {"EREIGNIS.DAT", "OPTIONS.DAT", "ablage/link.ics", "ablage/hart.ics",
                             "EREIGNIS.TMP", "KONTAKTE.DAT", "KONTAKTE.INI"}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(ExportCalendar(dir.Path(), dir.File(target)).result, ExportResult::ProgramFile);
  }
  EXPECT_EQ(dir.Snapshot(), before);
  EXPECT_EQ(dir.Snapshot("ablage"), beforeAblage);
}

// EREIGNIS.DAT that cannot be read stops the export before the target is touched.
TEST_F(CalendarExportTest, AFailureToReadTheEventFileLeavesTheTarget) {
  dir.Write("EREIGNIS.DAT", EventLine("03", "07", "1955", "Geburtstag", "Max"));
  dir.Write("kalender.ics", "alt");
  for (const auto& [call, place] : {std::pair{sys::Call::Open, io_place::kEventOpen},
                                    std::pair{sys::Call::Read, io_place::kEventRead},
                                    std::pair{sys::Call::Close, io_place::kEventClose}}) {
    SCOPED_TRACE(CallName(call));
    ExpectIoError(
        [&] {
          FailingCalls failing(call, 1, EIO, "EREIGNIS.DAT");
          ExportCalendar(dir.Path(), dir.File("kalender.ics"));
        },
        call == sys::Call::Open ? IoCode::FileNotFound : IoCode::ReadError, place);
    EXPECT_EQ(dir.Read("kalender.ics"), "alt");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"EREIGNIS.DAT", "kalender.ics"}));
  }
}

// A disk that fills up or fails at any call on the target, over an old calendar or into a new
// file: the old file is still there byte for byte, or no file where there was none, and no part of
// the new calendar is left anywhere; without a failure, the whole calendar is there.
class CalendarFaultTest : public CalendarExportTest,
                          public ::testing::WithParamInterface<bool /* over an old one */> {};

TEST_P(CalendarFaultTest, TheTargetIsOldOrNewNeverPartial) {
  const bool overOld = GetParam();
  std::vector<std::string> lines;
  for (int i = 0; i < 600; ++i) {
    lines.push_back(EventLine(1 + i % 12, 1 + i % 28, std::to_string(1900 + i % 100), "Geburtstag",
                              "Name " + std::to_string(i)));
  }
  dir.Write("EREIGNIS.DAT", Joined(lines));
  const std::string calendar = Text();
  ASSERT_GT(calendar.size(), 2u * 64 * 1024);  // several pieces, so that a write fails halfway
  const std::string old = "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n";

  auto prepare = [&] {
    if (overOld) {
      dir.Write("kalender.ics", old);
    } else {
      fs::remove(dir.File("kalender.ics"));
    }
  };
  auto check = [&](const std::optional<IoError>& error, bool clean) {
    if (clean) {
      ASSERT_FALSE(error.has_value()) << error->what();
      ASSERT_EQ(dir.Read("kalender.ics"), calendar);
    } else if (error) {
      EXPECT_EQ(error->Code(), IoCode::WriteError) << error->what();
      EXPECT_EQ(error->Place().file, io_place::kExchangeCreate.file) << error->what();
      if (overOld) {
        EXPECT_EQ(dir.Read("kalender.ics"), old);
      }
      const std::vector<std::string> left =
          overOld ? std::vector<std::string>{"EREIGNIS.DAT", "kalender.ics"}
                  : std::vector<std::string>{"EREIGNIS.DAT"};
      EXPECT_EQ(dir.Entries(), left);
    } else {
      // Only a failure that loses nothing goes unreported: the close of the target opened to
      // check it, through which nothing was written.
      EXPECT_EQ(dir.Read("kalender.ics"), calendar);
      EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"EREIGNIS.DAT", "kalender.ics"}));
    }
  };
  const std::vector<sys::Call> reached = ForEveryFailure(
      {sys::Call::Open, sys::Call::Write, sys::Call::Ftruncate, sys::Call::Fchmod, sys::Call::Fsync,
       sys::Call::Close, sys::Call::Rename},
      "kalender.ics", prepare, [&] { ExportCalendar(dir.Path(), dir.File("kalender.ics")); },
      check);
  for (const sys::Call call : {sys::Call::Write, sys::Call::Fsync, sys::Call::Rename}) {
    EXPECT_NE(std::find(reached.begin(), reached.end(), call), reached.end()) << CallName(call);
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, CalendarFaultTest, ::testing::Values(true, false),
                         [](const auto& row) {
                           return row.param ? "OverAnOldOne" : "IntoANewFile";
                         });

// An event of the address book followed, as SubscribedEvents gives it.
SubscribedEvent Subscribed(const std::string& line, std::string uid) {
  SubscribedEvent event;
  std::copy_n(line.begin(), kEventLineWidth, event.record.begin());
  event.uid = std::move(uid);
  return event;
}

// The address book's events follow EREIGNIS.DAT's, planned as they are, each with its card's UID.
// One that EREIGNIS.DAT holds as well is put out and counted once, as the announcement names it
// once: compared with the records as the export reads them, a cut line padded.
TEST_F(CalendarExportTest, SubscribedEventsFollowWithTheirOwnUidsWhereTheEventFileLacksThem) {
  const std::string max = EventLine("03", "07", "1955", "Geburtstag", "Max");
  const std::string udo = EventLine("02", "30", "1950", "Feier", "Udo");  // no fixed day
  const std::string cut = EventLine("12", "24", "0000", "Heiligabend", "Oma").substr(0, 47);
  dir.Write("EREIGNIS.DAT", max + udo + cut + "\n");
  const std::string hanna = EventLine("05", "16", "1990", "Geburtstag", "Hanna M\xFCller");
  const std::string wedding = EventLine("08", "01", "2015", "Hochzeitstag", "Hanna M\xFCller");
  const std::vector<SubscribedEvent> subscribed = {
      Subscribed(hanna, "urn:uuid:4f1d;Geburtstag"),
      Subscribed(max, "max-Geburtstag"),
      Subscribed(udo, "udo-Feier"),
      Subscribed(test::PaddedLine(cut), "oma-Heiligabend"),
      Subscribed(EventLine("02", "31", "1980", "Feier", "Eva"), "eva-Feier"),
      Subscribed(wedding, "urn:uuid:4f1d;Hochzeitstag"),
  };

  CalendarExportReport aloneReport;
  const std::string alone = Text(&aloneReport);
  CalendarExportReport report;
  const std::string text = CalendarText(dir.Path(), report, subscribed, 0);

  // EREIGNIS.DAT's part is what it is without the address book.
  const std::string_view end = "END:VCALENDAR\r\n";
  ASSERT_TRUE(alone.ends_with(end));
  EXPECT_EQ(text.substr(0, alone.size() - end.size()), alone.substr(0, alone.size() - end.size()));
  const std::vector<ReadEvent> events = ReadBack(text);
  const std::vector<ReadEvent> aloneEvents = ReadBack(alone);
  ASSERT_EQ(aloneEvents.size(), 2u);
  ASSERT_EQ(events.size(), 4u);
  for (std::size_t i = 0; i < aloneEvents.size(); ++i) {
    EXPECT_EQ(events[i].uid, aloneEvents[i].uid);
  }
  EXPECT_EQ(events[2].record, hanna.substr(0, kEventLineWidth));
  EXPECT_EQ(events[2].uid, "urn:uuid:4f1d;Geburtstag");
  EXPECT_EQ(events[2].summary, "Hanna M\xC3\xBCller: Geburtstag");
  EXPECT_EQ(events[2].start.year, 1990);
  EXPECT_EQ(events[3].record, wedding.substr(0, kEventLineWidth));
  EXPECT_EQ(events[3].uid, "urn:uuid:4f1d;Hochzeitstag");
  EXPECT_EQ(events[3].days.front(), (Day{2020, 8, 1}));

  EXPECT_EQ(aloneReport.written, 2u);
  EXPECT_EQ(aloneReport.noFixedDay, 1u);
  EXPECT_EQ(report.written, 4u);
  EXPECT_EQ(report.noFixedDay, 2u);  // Udo once, and Eva
  EXPECT_EQ(report.malformedDate, 0u);
}

// DTSTAMP is the time of the later of EREIGNIS.DAT and KONTAKTE.DAT, in every event.
TEST_F(CalendarExportTest, TheStampIsTheLaterOfTheTwoFiles) {
  constexpr std::int64_t kJanuary2 = 1577934245;  // 2020-01-02 03:04:05 UTC
  constexpr std::int64_t kJanuary3 = kJanuary2 + 86400;
  const struct {
    const char* name;
    bool eventFile;
    std::int64_t events;
    std::int64_t contacts;
    const char* stamp;
  } cases[] = {
      {"the contacts later", true, kJanuary2, kJanuary3, "DTSTAMP:20200103T030405Z"},
      {"the event file later", true, kJanuary3, kJanuary2, "DTSTAMP:20200103T030405Z"},
      {"the contacts alone", false, 0, kJanuary2, "DTSTAMP:20200102T030405Z"},
  };
  const std::vector<SubscribedEvent> subscribed = {
      Subscribed(EventLine("05", "16", "1990", "Geburtstag", "Hanna"), "hanna-Geburtstag")};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir.File("EREIGNIS.DAT"));
    if (c.eventFile) {
      dir.Write("EREIGNIS.DAT", EventLine("03", "07", "1955", "Geburtstag", "Max"));
      SetModified("EREIGNIS.DAT", c.events);
    }
    CalendarExportReport report;
    const std::string text = CalendarText(dir.Path(), report, subscribed, c.contacts);
    std::size_t stamps = 0;
    for (const std::string& line : Lines(text)) {
      if (line.starts_with("DTSTAMP")) {
        EXPECT_EQ(line, c.stamp);
        ++stamps;
      }
    }
    EXPECT_EQ(stamps, c.eventFile ? 2u : 1u);
    EXPECT_EQ(report.written, stamps);
  }
}

// The three ways out give the same calendar with the address book's events: to a descriptor that
// is never rewound, and to a file replaced whole, which is begun again where a line late in
// EREIGNIS.DAT shows it irregular; the events left out are found again after that new beginning.
TEST_F(CalendarExportTest, EveryWayOutCarriesTheSubscribedEvents) {
  std::vector<std::string> lines;
  for (int i = 0; i < 2000; ++i) {
    lines.push_back(
        EventLine(1 + i % 12, 1 + i % 28, "1950", "Feier", "Name " + std::to_string(i)));
  }
  const std::string cut = lines[1900].substr(0, 47);
  lines[1900] = cut + "\n";
  dir.Write("EREIGNIS.DAT", Joined(lines));
  lines[1900] = test::PaddedLine(cut);
  fs::create_directory(dir.File("regular"));
  dir.Write("regular/EREIGNIS.DAT", Joined(lines));
  SetModified("EREIGNIS.DAT", 1000000000);
  SetModified("regular/EREIGNIS.DAT", 1000000000);
  const std::vector<SubscribedEvent> subscribed = {
      Subscribed(lines[3], "early-Feier"),
      Subscribed(EventLine("05", "16", "1990", "Geburtstag", "Hanna"), "hanna-Geburtstag"),
      Subscribed(lines[1900], "cut-Feier"),
  };
  constexpr std::int64_t kContacts = 1000000500;

  CalendarExportReport regularReport;
  const std::string regular =
      CalendarText(dir.File("regular"), regularReport, subscribed, kContacts);
  EXPECT_EQ(regularReport.written, 2001u);
  EXPECT_NE(regular.find("UID:hanna-Geburtstag\r\n"), std::string::npos);
  EXPECT_EQ(regular.find("UID:early-Feier"), std::string::npos);
  EXPECT_EQ(regular.find("UID:cut-Feier"), std::string::npos);
  ASSERT_GT(regular.size(), 3 * 128 * 1024u);

  CalendarExportReport report;
  EXPECT_TRUE(CalendarText(dir.Path(), report, subscribed, kContacts) == regular);
  EXPECT_EQ(report.written, 2001u);
  {
    const int fd = ::open(dir.File("out.ics").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const CalendarExportReport streamed = WriteCalendar(dir.Path(), fd, subscribed, kContacts);
    ::close(fd);
    EXPECT_TRUE(dir.Read("out.ics") == regular);
    EXPECT_EQ(streamed.written, 2001u);
  }
  dir.Write("kalender.ics", std::string(100000, 'x'));
  const CalendarExportReport exported =
      ExportCalendar(dir.Path(), dir.File("kalender.ics"), subscribed, kContacts);
  EXPECT_EQ(exported.result, ExportResult::Written);
  EXPECT_EQ(exported.written, 2001u);
  EXPECT_TRUE(dir.Read("kalender.ics") == regular);
}

struct SummaryCase {
  const char* name;
  CalendarExportReport report;
  std::string text;
  friend void PrintTo(const SummaryCase& c, std::ostream* os) { *os << c.name; }
};

class CalendarSummaryTest : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(CalendarSummaryTest, SaysWhatWentOutAndWhatWasLeftOutAndWhy) {
  const SummaryCase& c = GetParam();
  EXPECT_EQ(CalendarExportSummary(c.report), c.text);
}

CalendarExportReport Counts(std::size_t written, std::size_t noFixedDay, std::size_t malformed) {
  CalendarExportReport report;
  report.written = written;
  report.noFixedDay = noFixedDay;
  report.malformedDate = malformed;
  return report;
}

INSTANTIATE_TEST_SUITE_P(
    Counts, CalendarSummaryTest,
    ::testing::Values(
        SummaryCase{"All", Counts(42, 0, 0), "42 Ereignisse als Kalender exportiert."},
        SummaryCase{"One", Counts(1, 0, 0), "1 Ereignis als Kalender exportiert."},
        SummaryCase{"None", Counts(0, 0, 0), "0 Ereignisse als Kalender exportiert."},
        SummaryCase{"BothReasons", Counts(41, 1, 1),
                    "41 Ereignisse als Kalender exportiert; 2 ausgelassen: 1 ohne festen Tag im "
                    "Jahr, 1 mit unlesbarem Datum."},
        SummaryCase{
            "NoFixedDayOnly", Counts(1, 3, 0),
            "1 Ereignis als Kalender exportiert; 3 ausgelassen: 3 ohne festen Tag im Jahr."},
        SummaryCase{
            "MalformedOnly", Counts(0, 0, 1),
            "0 Ereignisse als Kalender exportiert; 1 ausgelassen: 1 mit unlesbarem Datum."}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(CalendarExportTest, TheClosingBoxShowsTheSummaryWithoutABeep) {
  ShowCalendarExportSummary(boxes, Counts(41, 1, 1));
  EXPECT_EQ(boxes.boxes, (std::vector<test::ScriptedBoxes::Box>{
                             {BoxOwner::MainWindow,
                              "41 Ereignisse als Kalender exportiert; 2 ausgelassen: 1 ohne festen "
                              "Tag im Jahr, 1 mit unlesbarem Datum.",
                              "Als Kalender exportieren", BoxButtons::Ok}}));
  EXPECT_TRUE(boxes.beeps.empty());
}

}  // namespace
}  // namespace jb
