#include "exchange/CalendarPlan.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "base/Cp1252.h"
#include "calendar/DateStamp.h"
#include "calendar/EventRecord.h"

namespace jb {

namespace {

// Only whether a year is a leap year matters to the day a date names; these stand for each kind.
constexpr std::int16_t kSomeLeapYear = 2000;
constexpr std::int16_t kSomeCommonYear = 2001;
constexpr int kLeapDayNumber = 60;

struct MonthDay {
  int month = 0;
  int day = 0;
  friend bool operator==(const MonthDay&, const MonthDay&) = default;
};

// The day the announcement names in a year like year, for the month and day of the date columns:
// their day number, taken into the year where it runs out of it at either end, as DayDifference
// wraps it.
struct AnnouncedDay {
  int number = 0;  // 1 to the year's length
  // The year of the date the day stands for, less the year it is announced in: +1 for day 0 of
  // January, which is 31 December of the year before; -1 for a day beyond the end of December,
  // which is a day of the next January.
  int yearShift = 0;
  MonthDay date;
};

MonthDay DateOfDayNumber(int number, bool leap) {
  static constexpr std::array<int, 12> kLengths = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int month = 1;
  for (int length : kLengths) {
    if (month == 2 && leap) {
      ++length;
    }
    if (number <= length) {
      break;
    }
    number -= length;
    ++month;
  }
  return {month, number};
}

AnnouncedDay AnnouncedIn(std::int16_t year, std::int8_t month, std::int8_t day) {
  TDateStamp date;
  date.Year = year;
  date.Month = month;
  date.Day = day;
  const int length = YearLength(year);
  const int number = DayOfYear(date);
  AnnouncedDay announced;
  announced.yearShift = number <= 0 ? 1 : number > length ? -1 : 0;
  announced.number = number + announced.yearShift * length;
  announced.date = DateOfDayNumber(announced.number, IsLeapYear(year));
  return announced;
}

// ParseEventDate is the one judge of the date columns: those it cannot read give a substitute
// month that depends on the day asked, so two days a few months apart tell them.
bool ReadDateColumns(const TEventRecord& record, TDateStamp& date) {
  TDateStamp spring;
  spring.Month = 5;
  TDateStamp autumn;
  autumn.Month = 9;
  TDateStamp other;
  ParseEventDate(record, date, spring);
  ParseEventDate(record, other, autumn);
  return date.Month == other.Month;
}

// The year the columns hold: all four digits, and not 0000; 0 where there is none.
int YearOfColumns(const std::array<char, 4>& digits) {
  int year = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') {
      return 0;
    }
    year = year * 10 + (c - '0');
  }
  return year;
}

// A field as a calendar shows it: NUL and Ctrl-Z count as blanks, as the text export writes
// them; blanks at either end go; any other control character becomes U+FFFD, so that none reaches
// the file.
template <std::size_t N>
std::string FieldText(const std::array<char, N>& field) {
  std::array<char, N> bytes = field;
  for (char& c : bytes) {
    if (c == '\0' || c == '\x1A') {
      c = ' ';
    }
  }
  const std::string_view all(bytes.data(), N);
  const std::size_t first = all.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    return {};
  }
  const std::size_t last = all.find_last_not_of(' ');
  return Cp1252ToUtf8(all.substr(first, last + 1 - first), Utf8Controls::Replaced);
}

std::string Summary(const std::string& name, const std::string& text) {
  if (name.empty() || text.empty()) {
    return name.empty() ? text : name;
  }
  return name + ": " + text;
}

std::string Uid(std::uint64_t hash, std::size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  char uid[64];
  char* at = uid;
  for (int shift = 60; shift >= 0; shift -= 4) {
    *at++ = kDigits[hash >> shift & 15];
  }
  *at++ = '-';
  at = std::to_chars(at, uid + sizeof uid, n).ptr;
  return std::string(uid, at) + "@jahresbote";
}

// Gives each entry its UID: the hash of its record, and its place among the entries of the same
// hash, counted from 1 in file order. Sorted rather than looked up one by one, which for a large
// file is several times faster.
void GiveUids(std::vector<CalendarEntry>& entries) {
  std::vector<std::pair<std::uint64_t, std::size_t>> hashes;
  hashes.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    hashes.emplace_back(Fnv1a64(entries[i].record), i);
  }
  std::sort(hashes.begin(), hashes.end());
  std::size_t n = 0;
  for (std::size_t i = 0; i < hashes.size(); ++i) {
    n = i > 0 && hashes[i].first == hashes[i - 1].first ? n + 1 : 1;
    entries[hashes[i].second].uid = Uid(hashes[i].first, n);
  }
}

}  // namespace

CalendarPlan PlanCalendar(std::string_view records, std::int64_t stamp) {
  CalendarPlan plan;
  plan.stamp = stamp;
  const std::size_t count = records.size() / kEventRecordSize;
  plan.entries.reserve(count);
  for (std::size_t at = 0; at + kEventRecordSize <= records.size(); at += kEventRecordSize) {
    const std::string_view bytes = records.substr(at, kEventRecordSize);
    const TEventRecord record = EventRecordFromBytes(bytes);
    TDateStamp date;
    if (!ReadDateColumns(record, date)) {
      ++plan.malformedDate;
      continue;
    }
    const AnnouncedDay common = AnnouncedIn(kSomeCommonYear, date.Month, date.Day);
    const AnnouncedDay leap = AnnouncedIn(kSomeLeapYear, date.Month, date.Day);
    CalendarEntry entry;
    if (common.number == kLeapDayNumber && leap.number == kLeapDayNumber) {
      entry.leapDay = true;
      entry.month = 2;
      entry.day = 29;
    } else if (common.date == leap.date && common.yearShift == leap.yearShift) {
      entry.month = common.date.month;
      entry.day = common.date.day;
    } else {
      ++plan.noFixedDay;
      continue;
    }
    const int year = YearOfColumns(record.YearDigits);
    entry.unknownYear = year == 0;
    // The first day is the one announced for the event's own year.
    entry.startYear = entry.unknownYear ? kUnknownStartYear : std::max(1, year - common.yearShift);
    const std::string name = FieldText(record.Name);
    entry.category = FieldText(record.Occasion);
    entry.summary = Summary(name, entry.category);
    entry.record.assign(bytes.substr(0, kEventLineWidth));
    plan.entries.push_back(std::move(entry));
  }
  GiveUids(plan.entries);
  return plan;
}

std::uint64_t Fnv1a64(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325;
  for (const char c : bytes) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 0x100000001b3;
  }
  return hash;
}

std::string Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t at = 0;
  auto byte = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i]));
  };
  for (; at + 3 <= bytes.size(); at += 3) {
    const std::uint32_t group = byte(at) << 16 | byte(at + 1) << 8 | byte(at + 2);
    for (int shift = 18; shift >= 0; shift -= 6) {
      out += kAlphabet[group >> shift & 63];
    }
  }
  const std::size_t rest = bytes.size() - at;
  if (rest > 0) {
    const std::uint32_t group = byte(at) << 16 | (rest == 2 ? byte(at + 1) << 8 : 0);
    out += kAlphabet[group >> 18 & 63];
    out += kAlphabet[group >> 12 & 63];
    out += rest == 2 ? kAlphabet[group >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace jb
