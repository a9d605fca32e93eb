#include "exchange/CalendarPlan.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>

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

// ParseEventDate is the one judge of the date columns: those it cannot read give the month
// before the one asked. Asked with month 0, which no clock gives, that is -1, which no columns
// give (they hold 0 to 19), so one call tells them.
bool ReadDateColumns(const TEventRecord& record, TDateStamp& date) {
  TDateStamp noMonth;
  noMonth.Month = 0;
  ParseEventDate(record, date, noMonth);
  return date.Month >= 0;
}

// The rule of each month and day the date columns can give (0 to 19, 0 to 39): the same for every
// record, so worked out once.
struct DayRule {
  RecordPlan plan = RecordPlan::NoFixedDay;
  bool leapDay = false;
  MonthDay date;
  int yearShift = 0;  // of the day announced in a common year: see AnnouncedDay
};

constexpr int kColumnMonths = 20;
constexpr int kColumnDays = 40;
using DayRules = std::array<DayRule, kColumnMonths * kColumnDays>;

DayRule RuleOf(std::int8_t month, std::int8_t day) {
  const AnnouncedDay common = AnnouncedIn(kSomeCommonYear, month, day);
  const AnnouncedDay leap = AnnouncedIn(kSomeLeapYear, month, day);
  DayRule rule;
  rule.yearShift = common.yearShift;
  if (common.number == kLeapDayNumber && leap.number == kLeapDayNumber) {
    rule.plan = RecordPlan::Entry;
    rule.leapDay = true;
    rule.date = {2, 29};
  } else if (common.date == leap.date && common.yearShift == leap.yearShift) {
    rule.plan = RecordPlan::Entry;
    rule.date = common.date;
  }
  return rule;
}

const DayRule& RuleOfColumns(const TDateStamp& date) {
  static const DayRules kRules = [] {
    DayRules rules;
    for (int month = 0; month < kColumnMonths; ++month) {
      for (int day = 0; day < kColumnDays; ++day) {
        rules[month * kColumnDays + day] =
            RuleOf(static_cast<std::int8_t>(month), static_cast<std::int8_t>(day));
      }
    }
    return rules;
  }();
  return kRules[date.Month * kColumnDays + date.Day];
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

// A byte of a field as a calendar shows it, in UTF-8: NUL and Ctrl-Z as blanks, as the text
// export writes them; any other control character as U+FFFD, so that none reaches the file. The
// bytes of Cp1252ToUtf8 with Utf8Controls::Replaced, looked up rather than worked out each time.
struct Utf8Of {
  std::array<char, 3> bytes{};
  std::uint8_t length = 0;
};

const std::array<Utf8Of, 256>& FieldUtf8() {
  static const std::array<Utf8Of, 256> kTable = [] {
    std::array<Utf8Of, 256> table;
    for (int byte = 0; byte < 256; ++byte) {
      const char c = static_cast<char>(byte);
      const std::string utf8 =
          c == '\0' || c == '\x1A' ? " " : Cp1252ToUtf8({&c, 1}, Utf8Controls::Replaced);
      std::copy(utf8.begin(), utf8.end(), table[byte].bytes.begin());
      table[byte].length = static_cast<std::uint8_t>(utf8.size());
    }
    return table;
  }();
  return kTable;
}

// Whether each of the eight bytes of word is printable ASCII (blank to tilde), which FieldUtf8
// gives as it is.
constexpr bool IsPrintableAscii(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHigh = 0x8080808080808080;
  // A byte below the blank borrows into its top bit; DEL and beyond reach or hold it.
  const std::uint64_t below = (word - 0x20 * kOnes) & ~word & kHigh;
  return (below | ((word | (word + kOnes)) & kHigh)) == 0;
}

// The top bit of each of the eight bytes of word that is a blank of a field (blank, NUL or
// Ctrl-Z), and no other bit.
constexpr std::uint64_t BlankBytes(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kLow = 0x7F7F7F7F7F7F7F7F;
  // Exactly the top bit of each zero byte: no borrow crosses a byte.
  const auto zero = [](std::uint64_t w) { return ~(((w & kLow) + kLow) | w | kLow); };
  return zero(word ^ (0x20 * kOnes)) | zero(word) | zero(word ^ (0x1A * kOnes));
}

// Appends the field as a calendar shows it, without the blanks at either end.
template <std::size_t N>
void AppendFieldText(std::string& out, const std::array<char, N>& field,
                     const std::array<Utf8Of, 256>& utf8) {
  const auto blank = [](char c) { return c == ' ' || c == '\0' || c == '\x1A'; };
  std::size_t first = 0;
  while (first < N && blank(field[first])) {
    ++first;
  }
  // The blanks after a name are as many as the name is short: passed over eight at a time.
  static constexpr std::string_view kEightBlanks = "        ";
  std::size_t end = N;
  while (end >= first + kEightBlanks.size() &&
         std::memcmp(&field[end - kEightBlanks.size()], kEightBlanks.data(), kEightBlanks.size()) ==
             0) {
    end -= kEightBlanks.size();
  }
  // The last of those eight that is not a blank, found in the word rather than byte by byte.
  if (end >= first + sizeof(std::uint64_t) && std::endian::native == std::endian::little) {
    std::uint64_t word;
    std::memcpy(&word, &field[end - sizeof word], sizeof word);
    const std::uint64_t blanks = BlankBytes(word);
    if (blanks != 0x8080808080808080) {
      end -= static_cast<std::size_t>(std::countl_one(blanks | 0x7F7F7F7F7F7F7F7F)) / 8;
    }
  }
  while (end > first && blank(field[end - 1])) {
    --end;
  }
  const std::size_t start = out.size();
  // Room for a whole word more, which a last word of fewer than eight bytes goes out as.
  out.resize(start + 3 * (end - first) + sizeof(std::uint64_t));
  char* at = out.data() + start;
  for (std::size_t i = first; i < end;) {
    std::uint64_t word;
    if (i + sizeof word <= end &&
        IsPrintableAscii((std::memcpy(&word, &field[i], sizeof word), word))) {
      std::memcpy(at, &word, sizeof word);  // its own UTF-8
      at += sizeof word;
      i += sizeof word;
      continue;
    }
    if constexpr (std::endian::native == std::endian::little) {
      if (i + sizeof word > end) {
        // The last few bytes, from one load within the field (from i, or ending at end), with
        // letters in place of the bytes beyond them: where all are printable, one store.
        const std::size_t left = end - i;
        const std::uint64_t kept = (std::uint64_t{1} << (8 * left)) - 1;
        if (i + sizeof word <= N) {
          std::memcpy(&word, &field[i], sizeof word);
        } else {
          std::memcpy(&word, &field[end - sizeof word], sizeof word);
          word >>= 8 * (sizeof word - left);
        }
        word = (word & kept) | (0x4141414141414141 & ~kept);
        if (IsPrintableAscii(word)) {
          std::memcpy(at, &word, sizeof word);
          at += left;
          break;
        }
      }
    }
    const Utf8Of& c = utf8[static_cast<std::uint8_t>(field[i++])];
    std::memcpy(at, c.bytes.data(), c.bytes.size());
    at += c.length;
  }
  out.resize(static_cast<std::size_t>(at - out.data()));
}

void WriteUid(std::uint64_t hash, std::size_t n, std::string& uid) {
  // The two hex digits of each byte, so that the hash takes eight look-ups rather than sixteen.
  static constexpr std::array<char, 512> kHexPairs = [] {
    constexpr std::string_view kDigits = "0123456789abcdef";
    std::array<char, 512> pairs{};
    for (std::size_t byte = 0; byte < 256; ++byte) {
      pairs[2 * byte] = kDigits[byte >> 4];
      pairs[2 * byte + 1] = kDigits[byte & 15];
    }
    return pairs;
  }();
  static constexpr std::string_view kDomain = "@jahresbote";
  char text[64];
  char* at = text;
  for (int shift = 56; shift >= 0; shift -= 8) {
    std::memcpy(at, &kHexPairs[2 * (hash >> shift & 255)], 2);
    at += 2;
  }
  *at++ = '-';
  at = std::to_chars(at, text + sizeof text, n).ptr;
  // The domain appended to the string, not copied behind the number: where to_chars could fail,
  // GCC sees the copy run past the buffer, though a place among records never takes 47 digits.
  uid.assign(text, at);
  uid.append(kDomain);
}

constexpr std::uint64_t kFnvBasis = 0xcbf29ce484222325;
constexpr std::uint64_t kFnvPrime = 0x100000001b3;

// Fnv1a64 of the 80 columns of the four records from records on, side by side: each is a chain of
// multiplications that waits on the one before, and four of them keep the multiplier busy.
void Fnv1a64OfFour(const char* records, std::uint64_t* hashes) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(records);
  std::uint64_t a = kFnvBasis;
  std::uint64_t b = kFnvBasis;
  std::uint64_t c = kFnvBasis;
  std::uint64_t d = kFnvBasis;
  for (std::size_t i = 0; i < kEventLineWidth; ++i) {
    a = (a ^ bytes[i]) * kFnvPrime;
    b = (b ^ bytes[kEventRecordSize + i]) * kFnvPrime;
    c = (c ^ bytes[2 * kEventRecordSize + i]) * kFnvPrime;
    d = (d ^ bytes[3 * kEventRecordSize + i]) * kFnvPrime;
  }
  hashes[0] = a;
  hashes[1] = b;
  hashes[2] = c;
  hashes[3] = d;
}

}  // namespace

CalendarPlanner::CalendarPlanner(std::size_t records) {
  std::size_t size = 16;
  while (size < 2 * records) {
    size *= 2;
  }
  slots_.resize(size);
}

std::size_t CalendarPlanner::HashAhead(std::string_view records, Hashes& hashes) {
  const std::size_t n = std::min(kBatch, records.size() / kEventRecordSize);
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    Fnv1a64OfFour(records.data() + i * kEventRecordSize, &hashes[i]);
  }
  for (; i < n; ++i) {
    hashes[i] = Fnv1a64(records.substr(i * kEventRecordSize, kEventLineWidth));
  }
  for (i = 0; i < n; ++i) {
    __builtin_prefetch(&slots_[SlotOf(hashes[i])]);
  }
  return n;
}

RecordPlan CalendarPlanner::Plan(std::string_view bytes, std::uint64_t hash, CalendarEntry& entry) {
  const TEventRecord record = EventRecordFromBytes(bytes);
  TDateStamp date;
  if (!ReadDateColumns(record, date)) {
    return RecordPlan::MalformedDate;
  }
  const DayRule& rule = RuleOfColumns(date);
  if (rule.plan != RecordPlan::Entry) {
    return rule.plan;
  }
  entry.leapDay = rule.leapDay;
  entry.month = rule.date.month;
  entry.day = rule.date.day;
  const int year = YearOfColumns(record.YearDigits);
  entry.unknownYear = year == 0;
  // The first day is the one announced for the event's own year.
  entry.startYear = entry.unknownYear ? kUnknownStartYear : std::max(1, year - rule.yearShift);
  const auto& utf8 = FieldUtf8();
  entry.category.clear();
  AppendFieldText(entry.category, record.Occasion, utf8);
  entry.summary.clear();
  AppendFieldText(entry.summary, record.Name, utf8);
  if (!entry.summary.empty() && !entry.category.empty()) {
    entry.summary += ": ";
  }
  entry.summary += entry.category;
  entry.record.assign(bytes.substr(0, kEventLineWidth));
  WriteUid(hash, NextPlace(hash), entry.uid);
  return RecordPlan::Entry;
}

void CalendarPlanner::Restart() {
  std::fill(slots_.begin(), slots_.end(), Slot{});
  used_ = 0;
}

// Fibonacci hashing: the top bits of the product mix all bits of the hash.
std::size_t CalendarPlanner::SlotOf(std::uint64_t hash) const {
  return (hash * 0x9E3779B97F4A7C15u) >> (64 - std::countr_zero(slots_.size()));
}

std::size_t CalendarPlanner::NextPlace(std::uint64_t hash) {
  if (2 * (used_ + 1) > slots_.size()) {
    Grow();
  }
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = SlotOf(hash);; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.count == 0) {
      slot.hash = hash;
      ++used_;
    } else if (slot.hash != hash) {
      continue;
    }
    return ++slot.count;
  }
}

void CalendarPlanner::Grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.count == 0) {
      continue;
    }
    std::size_t i = SlotOf(slot.hash);
    while (slots_[i].count != 0) {
      i = (i + 1) & mask;
    }
    slots_[i] = slot;
  }
}

CalendarPlan PlanCalendar(std::string_view records, std::int64_t stamp) {
  CalendarPlan plan;
  plan.stamp = stamp;
  const std::size_t count = records.size() / kEventRecordSize;
  plan.entries.reserve(count);
  CalendarPlanner planner(count);
  CalendarEntry entry;
  planner.PlanEach(records, entry, [&](RecordPlan outcome, const CalendarEntry& planned) {
    switch (outcome) {
      case RecordPlan::Entry:
        plan.entries.push_back(planned);
        break;
      case RecordPlan::NoFixedDay:
        ++plan.noFixedDay;
        break;
      case RecordPlan::MalformedDate:
        ++plan.malformedDate;
        break;
    }
  });
  return plan;
}

std::uint64_t Fnv1a64(std::string_view bytes) {
  std::uint64_t hash = kFnvBasis;
  for (const char c : bytes) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= kFnvPrime;
  }
  return hash;
}

std::string Base64(std::string_view bytes) {
  std::string out(Base64Size(bytes.size()), '\0');
  WriteBase64(bytes, out.data());
  return out;
}

char* WriteBase64(std::string_view bytes, char* out) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // The two characters of each 12 bits, so that three bytes take two look-ups.
  static constexpr std::array<char, 2 * 4096> kPairs = [] {
    std::array<char, 2 * 4096> pairs{};
    for (std::size_t bits = 0; bits < 4096; ++bits) {
      pairs[2 * bits] = kAlphabet[bits >> 6];
      pairs[2 * bits + 1] = kAlphabet[bits & 63];
    }
    return pairs;
  }();
  const auto* in = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t at = 0;
  // Six bytes at a time out of one load of eight, into one store of eight characters: a record
  // takes 13 of these rather than 26 groups of three bytes read one by one.
  for (; at + 8 <= bytes.size(); at += 6) {
    std::uint64_t word;
    std::memcpy(&word, in + at, sizeof word);
    if constexpr (std::endian::native == std::endian::little) {
      word = __builtin_bswap64(word);
    }
    char chars[8];
    std::memcpy(chars, &kPairs[2 * (word >> 52 & 4095)], 2);
    std::memcpy(chars + 2, &kPairs[2 * (word >> 40 & 4095)], 2);
    std::memcpy(chars + 4, &kPairs[2 * (word >> 28 & 4095)], 2);
    std::memcpy(chars + 6, &kPairs[2 * (word >> 16 & 4095)], 2);
    std::memcpy(out, chars, sizeof chars);
    out += sizeof chars;
  }
  for (; at + 3 <= bytes.size(); at += 3) {
    const std::uint32_t group =
        std::uint32_t{in[at]} << 16 | std::uint32_t{in[at + 1]} << 8 | in[at + 2];
    std::memcpy(out, &kPairs[2 * (group >> 12)], 2);
    std::memcpy(out + 2, &kPairs[2 * (group & 4095)], 2);
    out += 4;
  }
  const std::size_t rest = bytes.size() - at;
  if (rest > 0) {
    const std::uint32_t group =
        std::uint32_t{in[at]} << 16 | (rest == 2 ? std::uint32_t{in[at + 1]} << 8 : 0);
    *out++ = kAlphabet[group >> 18 & 63];
    *out++ = kAlphabet[group >> 12 & 63];
    *out++ = rest == 2 ? kAlphabet[group >> 6 & 63] : '=';
    *out++ = '=';
  }
  return out;
}

}  // namespace jb
