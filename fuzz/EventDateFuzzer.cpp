// ParseEventDate on any 80 columns with any Now, against the column rule written out from the
// table of allowed characters; and the day difference of the result, which may only wrap by one
// year length and only towards today. Input: Now (7 bytes), AlarmDays (2), then the columns
// (blanks where the input ends early).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "calendar/DateStamp.h"
#include "calendar/EventRecord.h"
#include "fuzz/FuzzSupport.h"

namespace {

struct ColumnRule {
  std::size_t column;  // counted from 1
  const char* allowed;
};

constexpr ColumnRule kRules[] = {
    {1, "01"},   {2, "0123456789"},  {4, "0123"},        {5, "0123456789"},
    {7, " 012"}, {8, " 0123456789"}, {9, " 0123456789"}, {10, " 0123456789"},
};

int Digit(const std::string& columns, std::size_t column) {
  return columns[column - 1] - '0';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using jb::fuzz::Require;
  jb::fuzz::ByteReader in(data, size);
  jb::TDateStamp now;
  now.Minute = in.Int8();
  now.Hour = in.Int8();
  now.Day = in.Int8();
  now.DayOfWeek = in.Int8();
  now.Month = in.Int8();
  now.Year = in.Int16();
  const std::int16_t alarmDays = in.Int16();
  std::string columns(in.Rest().substr(0, jb::kEventLineWidth));
  columns.resize(jb::kEventLineWidth, ' ');

  const jb::TEventRecord line = jb::EventRecordFromBytes(columns + "\r\n");
  jb::TDateStamp event;
  event.Minute = 99;  // nothing of what the stamp held before may survive
  jb::ParseEventDate(line, event, now);

  const bool wellFormed = std::all_of(std::begin(kRules), std::end(kRules), [&](const auto& rule) {
    const char c = columns[rule.column - 1];
    return c != '\0' && std::strchr(rule.allowed, c) != nullptr;
  });
  jb::TDateStamp expected = now;
  if (wellFormed) {
    expected.Month = static_cast<std::int8_t>(10 * Digit(columns, 1) + Digit(columns, 2));
    expected.Day = static_cast<std::int8_t>(10 * Digit(columns, 4) + Digit(columns, 5));
  } else {
    expected.Month = static_cast<std::int8_t>(now.Month == 1 ? 12 : now.Month - 1);
  }
  Require(event == expected, "the date of the columns, or the substitute date");

  // The distance is the plain one, or that one moved by the current year's length towards today.
  const int length = jb::YearLength(now.Year);
  const auto plain = static_cast<std::int16_t>(jb::DayOfYear(event) - jb::DayOfYear(now));
  const std::int16_t d = jb::DayDifference(event, now, alarmDays);
  if (d != plain) {
    Require(d == static_cast<std::int16_t>(plain + length) ||
                d == static_cast<std::int16_t>(plain - length),
            "a wrap moves by one year length");
    Require(std::abs(d) < std::abs(plain), "a wrap brings the event nearer");
  }
  Require(alarmDays >= 0 || !jb::IsWithinAlarm(d, alarmDays),
          "with a negative AlarmDays nothing is near");
  return 0;
}
