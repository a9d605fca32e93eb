// The calendar's text against the bytes libical 3 writes for the same calendar
// (tests/exchange/ical/LibicalCalendar.h), for the awkward events, thousands of seeded random
// records and the texts and lengths where escaping and folding have a choice to make.

#include "exchange/ical/ICalendarWriter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/Cp1252.h"
#include "exchange/CalendarPlan.h"
#include "exchange/ical/CalendarCommands.h"
#include "tests/exchange/ical/AwkwardEvents.h"
#include "tests/exchange/ical/LibicalCalendar.h"
#include "tests/fakes/EventLine.h"
#include "tests/fakes/TempDir.h"

namespace jb {
namespace {

using test::EventLine;
using test::Joined;
using test::LibicalCalendarText;

constexpr std::int64_t kStamp = 1577934245;  // 2020-01-02 03:04:05 UTC

// The DTSTAMP line of stamp as the writer writes it where libical writes a null time: the time in
// UTC within the years of four digits, by the standard library's own calendar.
std::string StampLine(std::int64_t stamp) {
  using namespace std::chrono;
  constexpr std::int64_t kFirst = -62167219200;  // 0000-01-01T00:00:00Z
  constexpr std::int64_t kLast = 253402300799;   // 9999-12-31T23:59:59Z
  const sys_seconds time{seconds(std::clamp(stamp, kFirst, kLast))};
  const sys_days day = floor<days>(time);
  const year_month_day date(day);
  const hh_mm_ss clock(time - day);
  char line[48];
  std::snprintf(line, sizeof line, "DTSTAMP:%04d%02u%02uT%02d%02d%02dZ", int(date.year()),
                unsigned(date.month()), unsigned(date.day()), int(clock.hours().count()),
                int(clock.minutes().count()), int(clock.seconds().count()));
  return line;
}

// Where two texts first differ, with a few lines of each around it.
std::string FirstDifference(const std::string& ours, const std::string& libical) {
  const auto [a, b] = std::mismatch(ours.begin(), ours.end(), libical.begin(), libical.end());
  const auto at = static_cast<std::size_t>(a - ours.begin());
  const std::size_t from = at < 160 ? 0 : at - 160;
  return "first difference at octet " + std::to_string(at) + "\nours:\n" + ours.substr(from, 320) +
         "\nlibical:\n" + libical.substr(from, 320);
}

// The writer's text of plan is libical's, byte for byte, but for the faults it does not copy.
void ExpectLibicalsBytes(const CalendarPlan& plan, const std::string& ours) {
  const std::string libical =
      test::MendedLibicalText(LibicalCalendarText(plan, JB_VERSION), StampLine(plan.stamp));
  EXPECT_TRUE(ours == libical) << FirstDifference(ours, libical);
}

void ExpectLibicalsBytes(const CalendarPlan& plan) {
  ExpectLibicalsBytes(plan, ICalendarText(plan, JB_VERSION));
}

// Splits text at its CR LF line ends.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find("\r\n");
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 2);
  }
  return lines;
}

// Each line at most 75 octets, no CR or LF inside one, and no UTF-8 character split between
// two: every line is valid UTF-8 on its own.
void ExpectSoundLines(std::string_view text) {
  ASSERT_TRUE(text.ends_with("\r\n"));
  for (const std::string& line : Lines(text)) {
    SCOPED_TRACE(line);
    EXPECT_LE(line.size(), 75u);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
    for (std::size_t at = 0; at < line.size();) {
      const Utf8Char c = DecodeUtf8(line, at);
      ASSERT_TRUE(c.valid) << "at " << at;
      at += c.length;
    }
  }
}

CalendarEntry Entry(std::string summary, std::string category) {
  CalendarEntry entry;
  entry.month = 5;
  entry.day = 17;
  entry.startYear = 1970;
  entry.summary = std::move(summary);
  entry.category = std::move(category);
  entry.record = EventLine("05", "17", "1970", "Geburtstag", "Oma").substr(0, 80);
  entry.uid = "0123456789abcdef-1@jahresbote";
  return entry;
}

CalendarPlan PlanOf(std::vector<CalendarEntry> entries, std::int64_t stamp = kStamp) {
  CalendarPlan plan;
  plan.entries = std::move(entries);
  plan.stamp = stamp;
  return plan;
}

TEST(ICalendarWriterTest, TheAwkwardEventsInLibicalsBytes) {
  const CalendarPlan plan = PlanCalendar(Joined(test::MakeAwkwardEvents().lines), kStamp);
  ASSERT_GT(plan.entries.size(), 200u);
  ExpectLibicalsBytes(plan);
}

TEST(ICalendarWriterTest, ACalendarWithoutEventsInLibicalsBytes) {
  ExpectLibicalsBytes(PlanOf({}));
}

// Records of random bytes where the columns allow them: every month 0 to 19 and day 0 to 39,
// dates that cannot be read, every kind of year, texts with control bytes, NUL, the bytes 0x80 to
// 0x9F, umlauts, the characters iCalendar escapes and long runs without a blank, and records
// repeated. Exported from a file, in the pieces it is read in, as libical writes the plan of it.
std::string RandomRecords(std::uint32_t seed, int count) {
  std::mt19937 random(seed);
  const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const auto twoDigits = [](int n) { return std::string{char('0' + n / 10), char('0' + n % 10)}; };
  const std::vector<std::string> unreadable = {"ab", "  ", "2 ", "4x", "20", "40", "-1", "1\x80"};
  // Bytes of each kind, drawn from with the weights of their repeats.
  const std::string kinds[] = {
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789",
      "                ",
      ",;:\\\"'.-/()",
      "\xC4\xD6\xDC\xE4\xF6\xFC\xDF\xE9\xC0\xFF",
      std::string("\x80\x81\x84\x8D\x8F\x90\x93\x9D\x9F", 9),
      std::string("\x00\x01\x07\x08\x09\x0B\x0C\x1A\x1B\x1F\x7F", 11),
  };
  const auto field = [&](std::size_t width) {
    std::string text;
    const int form = below(8);
    const std::size_t length = form == 0 ? width : static_cast<std::size_t>(below(int(width) + 1));
    for (std::size_t i = 0; i < length; ++i) {
      if (form == 1) {
        text += "\x80\x84\x9D"[below(3)];  // three octets each in UTF-8, without a blank
      } else if (form == 2) {
        text += static_cast<char>(below(256));
      } else {
        const std::string& kind = kinds[below(6)];
        text += kind[static_cast<std::size_t>(below(int(kind.size())))];
      }
    }
    // A record holds no line end.
    std::replace(text.begin(), text.end(), '\r', '\x0E');
    std::replace(text.begin(), text.end(), '\n', '\x0F');
    return text;
  };
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    if (i > 10 && below(20) == 0) {
      lines.push_back(lines[static_cast<std::size_t>(below(i))]);
      continue;
    }
    const bool readable = below(10) != 0;
    const std::string month = readable ? twoDigits(below(20)) : unreadable[below(8)];
    const std::string day = readable ? twoDigits(below(40)) : unreadable[below(8)];
    std::string year;
    switch (below(6)) {
      case 0:
        year = "    ";
        break;
      case 1:
        year = "0000";
        break;
      case 2:
        year = "19 5";
        break;
      default:
        year = std::to_string(1 + below(2999));
        year.insert(0, 4 - year.size(), '0');
        break;
    }
    lines.push_back(EventLine(month, day, year, field(32), field(36)));
  }
  return Joined(lines);
}

TEST(ICalendarWriterTest, SeededRandomRecordsExportedInLibicalsBytes) {
  for (const std::uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    test::TempDir dir;
    const std::string records = RandomRecords(seed, 2500);
    dir.Write("EREIGNIS.DAT", records);
    const struct timespec times[2] = {{kStamp, 0}, {kStamp, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.File("EREIGNIS.DAT").c_str(), times, 0), 0);
    CalendarExportReport report;
    const std::string ours = CalendarText(dir.Path(), report);
    const CalendarPlan plan = PlanCalendar(records, kStamp);
    EXPECT_EQ(report.written, plan.entries.size());
    EXPECT_EQ(report.noFixedDay, plan.noFixedDay);
    EXPECT_EQ(report.malformedDate, plan.malformedDate);
    EXPECT_GT(plan.entries.size(), 2000u);
    EXPECT_GT(plan.malformedDate, 100u);
    ExpectLibicalsBytes(plan, ours);
    ExpectSoundLines(ours);
  }
}

// Every byte but NUL in a SUMMARY and in CATEGORIES, and the characters iCalendar escapes in
// every place of a list: libical escapes backslash, semicolon and comma in TEXT, writes a newline
// as "\n", drops CR, backspace and form feed, and in CATEGORIES leaves semicolons and commas.
TEST(ICalendarWriterTest, TextsEscapedAsLibicalEscapesThem) {
  std::string everyByte;
  for (int byte = 1; byte < 256; ++byte) {
    everyByte += static_cast<char>(byte);
  }
  std::vector<CalendarEntry> entries = {
      Entry(everyByte, everyByte),
      Entry("a,b;c\\d\ne\rf\bg\fh\"i:j\tk", "a,b;c\\d\ne\rf\bg\fh\"i:j\tk"),
      Entry("Max \"Maxi\" Mustermann, Dr.; C:\\Pfad: Feier, rund; halb \\ ganz",
            "Feier, rund; halb \\ ganz"),
      Entry("", " , ,x, "),
      Entry("Nur ein Name", ""),
      Entry("", ",,,"),
      Entry("\\\\,,;;", "\\\\,,;;"),
      Entry("\n\n\n", "\n,\r,\f"),
      Entry("\r", "\r"),
      Entry(",", " a , b , c "),
  };
  entries[4].unknownYear = true;
  ExpectLibicalsBytes(PlanOf(entries));
}

// Summaries of every length up to three lines, of ASCII, of two- and three-octet characters and of
// mixtures, with and without the semicolons, colons and blanks libical folds after: each folded as
// libical folds it, into lines of at most 75 octets that never split a character.
TEST(ICalendarWriterTest, LongLinesFoldedAsLibicalFoldsThem) {
  const std::vector<std::string> alphabets = {
      "x",
      "\xE2\x82\xAC",            // the euro sign
      "\xC3\xA4",                // a umlaut
      "x\xE2\x82\xAC",           //
      "xx\xC3\xA4\xEF\xBF\xBD",  // and U+FFFD
      "Anna M\xC3\xBCller ",     // blanks
      "a;b:c",                   // and the other two octets folded after
      "\xF0\x9F\x8E\x82",        // four octets: a birthday cake
      "\\,",                     // two octets each once escaped
  };
  std::vector<CalendarEntry> entries;
  for (const std::string& alphabet : alphabets) {
    std::vector<std::string> characters;
    for (std::size_t at = 0; at < alphabet.size();) {
      const Utf8Char c = DecodeUtf8(alphabet, at);
      characters.push_back(alphabet.substr(at, c.length));
      at += c.length;
    }
    std::string summary;
    for (std::size_t n = 0; summary.size() < 240; ++n) {
      summary += characters[n % characters.size()];
      entries.push_back(Entry(summary, summary));
    }
  }
  const CalendarPlan plan = PlanOf(entries);
  const std::string ours = ICalendarText(plan, JB_VERSION);
  ExpectLibicalsBytes(plan, ours);
  ExpectSoundLines(ours);
}

// Where what is left to fold is 73 octets and the line end, libical folds between the CR and the
// LF, which leaves a bare CR in the line and the LF on a line of its own; the writer ends the
// line after the 73 octets.
TEST(ICalendarWriterTest, AFoldNeverSplitsTheLineEnd) {
  const std::string x73(73, 'x');
  const CalendarPlan plan = PlanOf({Entry(x73, "")});
  EXPECT_NE(LibicalCalendarText(plan, JB_VERSION).find("SUMMARY:\r\n " + x73 + "\r\r\n \n"),
            std::string::npos);
  const std::string ours = ICalendarText(plan, JB_VERSION);
  EXPECT_NE(ours.find("\r\nSUMMARY:\r\n " + x73 + "\r\nTRANSP:"), std::string::npos);
  ExpectSoundLines(ours);
  ExpectLibicalsBytes(plan, ours);
}

// The day after 28 February: libical counts the years up to 1752 by the Julian calendar and gives
// 29 February 1700, a day the Gregorian calendar that the file names does not have.
TEST(ICalendarWriterTest, TheDayAfter28FebruaryIsTheGregorianOne) {
  struct Case {
    const char* year;
    const char* end;
  };
  for (const Case& c :
       {Case{"1700", "17000301"}, Case{"1500", "15000301"}, Case{"0100", "01000301"},
        Case{"1600", "16000229"}, Case{"1752", "17520229"}, Case{"1800", "18000301"},
        Case{"2000", "20000229"}, Case{"2001", "20010301"}}) {
    SCOPED_TRACE(c.year);
    const CalendarPlan plan = PlanCalendar(EventLine("02", "28", c.year, "Gr\xFCndung", "Ort"), 0);
    ASSERT_EQ(plan.entries.size(), 1u);
    const std::string ours = ICalendarText(plan, JB_VERSION);
    EXPECT_NE(ours.find(std::string("\r\nDTEND;VALUE=DATE:") + c.end + "\r\n"), std::string::npos);
    ExpectLibicalsBytes(plan, ours);
  }
  EXPECT_NE(
      LibicalCalendarText(PlanCalendar(EventLine("02", "28", "1700", "", "Ort"), 0), JB_VERSION)
          .find("DTEND;VALUE=DATE:17000229"),
      std::string::npos);
}

// DTSTAMP as libical writes it from the years 0 to 3000; after 3000 libical writes a null time of
// month 0, and the writer the time itself up to the end of 9999, the last year of four digits.
TEST(ICalendarWriterTest, StampsAsLibicalWritesThemAndAfter3000AsTheyAre) {
  struct Case {
    std::int64_t stamp;
    const char* line;
  };
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  for (const Case& c :
       {Case{0, "DTSTAMP:19700101T000000Z"}, Case{-1, "DTSTAMP:19691231T235959Z"},
        Case{kStamp, "DTSTAMP:20200102T030405Z"}, Case{951782400, "DTSTAMP:20000229T000000Z"},
        Case{2147483648, "DTSTAMP:20380119T031408Z"}, Case{-8515238400, "DTSTAMP:17000301T000000Z"},
        Case{-62135596800, "DTSTAMP:00010101T000000Z"},
        Case{-62167219200, "DTSTAMP:00000101T000000Z"},
        Case{32535215999, "DTSTAMP:30001231T235959Z"},
        Case{32535216000, "DTSTAMP:30010101T000000Z"},
        Case{253402300799, "DTSTAMP:99991231T235959Z"},
        Case{253402300800, "DTSTAMP:99991231T235959Z"},
        Case{1000000000000, "DTSTAMP:99991231T235959Z"},
        Case{-62167219201, "DTSTAMP:00000101T000000Z"},
        Case{-1000000000000, "DTSTAMP:00000101T000000Z"}, Case{kMax, "DTSTAMP:99991231T235959Z"},
        Case{kMin, "DTSTAMP:00000101T000000Z"}}) {
    SCOPED_TRACE(c.stamp);
    const CalendarPlan plan = PlanOf({Entry("Oma: Geburtstag", "Geburtstag")}, c.stamp);
    const std::string ours = ICalendarText(plan, JB_VERSION);
    EXPECT_NE(ours.find(std::string("\r\n") + c.line + "\r\n"), std::string::npos);
    if (c.stamp != kMax && c.stamp != kMin) {  // beyond what libical's time_t arithmetic takes
      ExpectLibicalsBytes(plan, ours);
    }
  }
}

}  // namespace
}  // namespace jb
