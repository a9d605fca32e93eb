#include "exchange/ical/ICalendarWriter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <utility>

#include "calendar/DateStamp.h"
#include "calendar/EventRecord.h"

namespace jb {

namespace {

// libical folds a property whose line, with its CR LF, takes this many octets or more.
constexpr std::size_t kFoldLength = 75;
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kFold = "\r\n ";

// What an event takes at most besides its four texts (UID, SUMMARY, CATEGORIES, the record), and
// what most events take in all.
constexpr std::size_t kEventFrame = 512;

char* Put(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

constexpr std::array<char, 200> kTwoDigits = [] {
  std::array<char, 200> digits{};
  for (int n = 0; n < 100; ++n) {
    digits[2 * n] = static_cast<char>('0' + n / 10);
    digits[2 * n + 1] = static_cast<char>('0' + n % 10);
  }
  return digits;
}();

// n, below 100, in two digits.
char* PutTwoDigits(char* at, int n) {
  std::memcpy(at, &kTwoDigits[2 * static_cast<std::size_t>(n)], 2);
  return at + 2;
}

char* PutNumber(char* at, std::size_t n) {
  return std::to_chars(at, at + 20, n).ptr;
}

// How libical writes a value: TEXT with its semicolons and commas escaped, a list (CATEGORIES)
// and an X- value with them as they are.
enum class Escaping { Text, List };

// The bytes that libical does not write as they are in some value.
constexpr std::array<bool, 256> kEscaped = [] {
  std::array<bool, 256> escaped{};
  for (const char c : {'\n', '\r', '\b', '\f', ';', ',', '\\'}) {
    escaped[static_cast<std::uint8_t>(c)] = true;
  }
  return escaped;
}();

// Whether any of the eight bytes of word may be one of kEscaped: a control character, a
// semicolon, a comma or a backslash. Never false where one is, so that words without are passed
// over whole; most texts hold none.
constexpr bool MayBeEscaped(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHigh = 0x8080808080808080;
  const auto below = [](std::uint64_t w, std::uint64_t n) { return (w - n * kOnes) & ~w & kHigh; };
  const auto has = [&](std::uint64_t w, char c) {
    return below(w ^ (static_cast<std::uint8_t>(c) * kOnes), 1);
  };
  return (below(word, 0x20) | has(word, ';') | has(word, ',') | has(word, '\\')) != 0;
}

// The length of value's run of bytes that go out as they are.
std::size_t PlainRun(std::string_view value) {
  std::size_t at = 0;
  for (;;) {
    std::uint64_t word;
    while (at + sizeof word <= value.size() &&
           !MayBeEscaped((std::memcpy(&word, value.data() + at, sizeof word), word))) {
      at += sizeof word;
    }
    // The last few bytes of a value, fewer than eight, told in one word: the eight that end the
    // value where it has them (the bytes before at are plain already), else those few padded
    // with a letter.
    if (at + sizeof word > value.size()) {
      if (value.size() >= sizeof word) {
        std::memcpy(&word, value.data() + value.size() - sizeof word, sizeof word);
      } else {
        char padded[sizeof word] = {'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A'};
        std::memcpy(padded, value.data() + at, value.size() - at);
        std::memcpy(&word, padded, sizeof word);
      }
      if (!MayBeEscaped(word)) {
        return value.size();
      }
    }
    const std::size_t end = std::min(at + sizeof word, value.size());
    for (; at < end; ++at) {
      if (kEscaped[static_cast<std::uint8_t>(value[at])]) {
        return at;
      }
    }
    if (at == value.size()) {
      return at;
    }
  }
}

char* PutEscaped(char* at, std::string_view value, Escaping escaping) {
  for (;;) {
    const std::size_t plain = PlainRun(value);
    at = Put(at, value.substr(0, plain));
    if (plain == value.size()) {
      return at;
    }
    const char c = value[plain];
    value.remove_prefix(plain + 1);
    switch (c) {
      case '\n':
        at = Put(at, "\\n");
        break;
      case ';':
      case ',':
        if (escaping == Escaping::List) {
          *at++ = c;
          break;
        }
        [[fallthrough]];
      case '\\':
        *at++ = '\\';
        *at++ = c;
        break;
      default:  // CR, backspace and form feed
        break;
    }
  }
}

// Where libical begins the next line of a property's line (with its CR LF) that goes on from at.
std::size_t NextLineStart(std::string_view line, std::size_t at) {
  const std::size_t left = line.size() - at;
  if (left < kFoldLength) {
    return line.size();
  }
  for (std::size_t i = kFoldLength - 2; i > 0; --i) {
    const char c = line[at + i];
    if (c == ';' || c == ':' || c == ' ') {
      return at + i + 1;
    }
  }
  // libical would break between the CR and the LF; the 73 octets before them fit the line.
  if (left == kFoldLength) {
    return line.size();
  }
  for (std::size_t i = kFoldLength - 1; i > 0; --i) {
    const auto c = static_cast<std::uint8_t>(line[at + i]);
    if (c < 0x80 || c >= 0xC0) {  // ASCII or the first byte of a UTF-8 character
      return at + i;
    }
  }
  return at + kFoldLength - 1;
}

// The most a line of size octets takes folded: each of its pieces takes at least one octet and
// adds three.
constexpr std::size_t FoldedBound(std::size_t size) {
  return 4 * size;
}

// A property's value of size octets escaped, on its line with name and CR LF, folded.
constexpr std::size_t PropertyBound(std::string_view name, std::size_t size) {
  return FoldedBound(name.size() + 1 + 2 * size + kLineEnd.size());
}

// Ends the property's line that begins at start and ends at end, and folds it in place as libical
// folds it, with line as scratch; the end of the line folded. There must be room for FoldedBound.
char* EndLine(char* start, char* end, std::string& line) {
  end = Put(end, kLineEnd);
  if (static_cast<std::size_t>(end - start) < kFoldLength) {
    return end;
  }
  line.assign(start, end);
  char* at = start;
  for (std::size_t from = 0; from < line.size();) {
    const std::size_t next = NextLineStart(line, from);
    if (from > 0) {
      at = Put(at, kFold);
    }
    at = Put(at, std::string_view(line).substr(from, next - from));
    from = next;
  }
  return at;
}

char* PutProperty(char* at, std::string_view name, std::string_view value, Escaping escaping,
                  std::string& line) {
  char* const start = at;
  at = Put(at, name);
  *at++ = ':';
  return EndLine(start, PutEscaped(at, value, escaping), line);
}

// A property whose name and value hold no semicolon, colon or blank and no byte beyond ASCII, as
// the record's base64: libical folds its line after the colon and then every 74 octets, so it is
// written in those pieces straight away.
char* PutPlainProperty(char* at, std::string_view name, std::string_view value) {
  at = Put(at, name);
  *at++ = ':';
  if (name.size() + 1 + value.size() + kLineEnd.size() < kFoldLength) {
    return Put(Put(at, value), kLineEnd);
  }
  // As NextLineStart goes on: pieces of 74 octets while more than 75 are left with the CR LF.
  constexpr std::size_t kPiece = kFoldLength - 1;
  while (value.size() + kLineEnd.size() > kFoldLength) {
    at = Put(Put(at, kFold), value.substr(0, kPiece));
    value.remove_prefix(kPiece);
  }
  return Put(Put(Put(at, kFold), value), kLineEnd);
}

// The event text's parts between commas, each trimmed, the empty ones left out, as a list.
char* PutCategories(char* at, std::string_view text, std::string& line) {
  static constexpr std::string_view kName = "CATEGORIES:";
  char* const start = at;
  at = Put(at, kName);
  // Without a comma the text is one part, already trimmed by the plan: the search for the parts
  // is left out for the most common texts.
  if (text.find(',') == std::string_view::npos) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
      return start;
    }
    text = text.substr(first, text.find_last_not_of(' ') + 1 - first);
    return EndLine(start, PutEscaped(at, text, Escaping::List), line);
  }
  bool any = false;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    std::string_view part = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    const std::size_t first = part.find_first_not_of(' ');
    if (first == std::string_view::npos) {
      continue;
    }
    part = part.substr(first, part.find_last_not_of(' ') + 1 - first);
    if (any) {
      *at++ = ',';
    }
    at = PutEscaped(at, part, Escaping::List);
    any = true;
  }
  return any ? EndLine(start, at, line) : start;
}

struct Date {
  int year = 0;
  int month = 0;
  int day = 0;
};

int DaysInMonth(int year, int month) {
  static constexpr std::array<int, 12> kLengths = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(static_cast<std::int16_t>(year)) ? 29 : kLengths[month - 1];
}

// The next day in the Gregorian calendar, which the calendar names in CALSCALE.
Date NextDay(Date date) {
  if (++date.day > DaysInMonth(date.year, date.month)) {
    date.day = 1;
    if (++date.month > 12) {
      date.month = 1;
      ++date.year;
    }
  }
  return date;
}

// The first day: 29 February of a common year is its day 60, 1 March.
Date FirstDay(const CalendarEntry& entry) {
  if (entry.leapDay && !IsLeapYear(static_cast<std::int16_t>(entry.startYear))) {
    return {entry.startYear, 3, 1};
  }
  return {entry.startYear, entry.month, entry.day};
}

// A date of the years 0 to 9999: 20200102.
char* PutDate(char* at, const Date& date) {
  at = PutTwoDigits(at, date.year / 100);
  at = PutTwoDigits(at, date.year % 100);
  at = PutTwoDigits(at, date.month);
  return PutTwoDigits(at, date.day);
}

char* PutDateLine(char* at, std::string_view name, const Date& date) {
  return Put(PutDate(Put(at, name), date), kLineEnd);
}

// Every year on the entry's day. A yearly rule gives both the month and the day of the month:
// with the day alone, common readers repeat it every month. 29 February is day 60 of the year, so
// that the common years have it on 1 March, as the announcement does.
char* PutRule(char* at, const CalendarEntry& entry) {
  if (entry.leapDay) {
    return Put(at, "RRULE:FREQ=YEARLY;BYYEARDAY=60\r\n");
  }
  // Each month and day has one line, made once rather than its numbers formatted for each event.
  struct RuleLine {
    std::array<char, 48> text{};
    std::size_t size = 0;
  };
  static const std::array<RuleLine, 13 * 32> kLines = [] {
    std::array<RuleLine, 13 * 32> lines;
    for (std::size_t month = 1; month <= 12; ++month) {
      for (std::size_t day = 1; day <= 31; ++day) {
        RuleLine& line = lines[month * 32 + day];
        char* end = Put(line.text.data(), "RRULE:FREQ=YEARLY;BYMONTHDAY=");
        end = PutNumber(end, day);
        end = Put(end, ";BYMONTH=");
        end = PutNumber(end, month);
        line.size = static_cast<std::size_t>(Put(end, kLineEnd) - line.text.data());
      }
    }
    return lines;
  }();
  if (entry.month >= 1 && entry.month <= 12 && entry.day >= 1 && entry.day <= 31) {
    const RuleLine& line = kLines[static_cast<std::size_t>(entry.month * 32 + entry.day)];
    return Put(at, {line.text.data(), line.size});
  }
  at = Put(at, "RRULE:FREQ=YEARLY;BYMONTHDAY=");
  at = PutNumber(at, static_cast<std::size_t>(entry.day));
  at = Put(at, ";BYMONTH=");
  at = PutNumber(at, static_cast<std::size_t>(entry.month));
  return Put(at, kLineEnd);
}

// The DTSTAMP line of stamp (seconds since 1970) in UTC: DTSTAMP:20200102T030405Z, within the
// years of four digits.
std::string StampLine(std::int64_t stamp) {
  constexpr std::int64_t kFirst = -62167219200;  // 0000-01-01T00:00:00Z
  constexpr std::int64_t kLast = 253402300799;   // 9999-12-31T23:59:59Z
  constexpr std::int64_t kDay = 86400;
  stamp = std::clamp(stamp, kFirst, kLast);
  const std::int64_t days = (stamp >= 0 ? stamp : stamp - (kDay - 1)) / kDay;
  const auto seconds = static_cast<int>(stamp - days * kDay);
  // The civil date of a day since 1970, in 400-year eras from 1 March of year 0.
  const std::int64_t shifted = days + 719468;
  const std::int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
  const auto dayOfEra = static_cast<int>(shifted - era * 146097);
  const int yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int monthFromMarch = (5 * dayOfYear + 2) / 153;
  Date date;
  date.day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
  date.month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
  date.year = static_cast<int>(yearOfEra + era * 400) + (date.month <= 2 ? 1 : 0);

  std::string line(64, '\0');
  char* at = Put(line.data(), "DTSTAMP:");
  at = PutDate(at, date);
  *at++ = 'T';
  at = PutTwoDigits(at, seconds / 3600);
  at = PutTwoDigits(at, seconds / 60 % 60);
  at = PutTwoDigits(at, seconds % 60);
  at = Put(at, "Z\r\n");
  line.resize(static_cast<std::size_t>(at - line.data()));
  return line;
}

}  // namespace

ICalendarWriter::ICalendarWriter(std::int64_t stamp, std::string_view version, std::size_t events,
                                 Sink sink)
    : stamp_(StampLine(stamp)), sink_(std::move(sink)) {
  const std::string productId = "-//Jahresbote//Jahresbote " + std::string(version) + "//DE";
  std::string frame(kEventFrame + PropertyBound("PRODID", productId.size()) +
                        PropertyBound("X-WR-CALNAME", kCalendarName.size()),
                    '\0');
  char* at = Put(frame.data(), "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n");
  at = PutProperty(at, "PRODID", productId, Escaping::Text, line_);
  at = Put(at, "CALSCALE:GREGORIAN\r\n");
  at = PutProperty(at, "X-WR-CALNAME", kCalendarName, Escaping::List, line_);
  frame_.assign(frame.data(), at);
  const std::size_t room = events * kEventFrame;
  text_.resize(frame_.size() + (sink_ ? std::min(room, kCalendarPiece) + kEventFrame : room) + 64);
  Restart();
}

char* ICalendarWriter::Room(std::size_t size) {
  if (text_.size() - used_ < size) {
    text_.resize(std::max(2 * text_.size(), used_ + size));
  }
  return text_.data() + used_;
}

void ICalendarWriter::Write(const CalendarEntry& entry) {
  const std::size_t recordSize = Base64Size(entry.record.size());
  const std::size_t bound = kEventFrame + PropertyBound("UID", entry.uid.size()) +
                            PropertyBound("SUMMARY", entry.summary.size()) +
                            PropertyBound("CATEGORIES", entry.category.size()) +
                            PropertyBound(kRecordProperty, recordSize);
  // Written where it goes, so that the event's bytes are not copied once more.
  char* at = Put(Room(bound), "BEGIN:VEVENT\r\n");
  at = PutProperty(at, "UID", entry.uid, Escaping::Text, line_);
  at = Put(at, stamp_);
  const Date first = FirstDay(entry);
  at = PutDateLine(at, "DTSTART;VALUE=DATE:", first);
  at = PutDateLine(at, "DTEND;VALUE=DATE:", NextDay(first));
  at = PutRule(at, entry);
  if (!entry.summary.empty()) {
    at = PutProperty(at, "SUMMARY", entry.summary, Escaping::Text, line_);
  }
  at = PutCategories(at, entry.category, line_);
  at = Put(at, "TRANSP:TRANSPARENT\r\n");
  if (entry.unknownYear) {
    at = PutProperty(at, kUnknownYearProperty, "1", Escaping::List, line_);
  }
  // A record's base64 fits on the stack; a longer text, which the plan never gives, goes through
  // line_.
  std::array<char, Base64Size(kEventRecordSize)> small;
  char* const base64 =
      recordSize <= small.size() ? small.data() : (line_.resize(recordSize), line_.data());
  WriteBase64(entry.record, base64);
  at = PutPlainProperty(at, kRecordProperty, {base64, recordSize});
  at = Put(at, "END:VEVENT\r\n");
  used_ = static_cast<std::size_t>(at - text_.data());
  if (sink_ && used_ >= kCalendarPiece) {
    sink_(std::string_view(text_.data(), used_));
    used_ = 0;
  }
}

void ICalendarWriter::Restart() {
  used_ = 0;
  used_ = static_cast<std::size_t>(Put(Room(frame_.size()), frame_) - text_.data());
}

std::string ICalendarWriter::Finish() && {
  static constexpr std::string_view kEnd = "END:VCALENDAR\r\n";
  used_ = static_cast<std::size_t>(Put(Room(kEnd.size()), kEnd) - text_.data());
  if (sink_) {
    sink_(std::string_view(text_.data(), used_));
    return {};
  }
  text_.resize(used_);
  return std::move(text_);
}

std::string ICalendarText(const CalendarPlan& plan, std::string_view version) {
  ICalendarWriter writer(plan.stamp, version, plan.entries.size());
  for (const CalendarEntry& entry : plan.entries) {
    writer.Write(entry);
  }
  return std::move(writer).Finish();
}

}  // namespace jb
