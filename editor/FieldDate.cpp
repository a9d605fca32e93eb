/*
 * Converts between typed date text and the digit columns of a record. Reading goes through
 * ParseDate, which takes the text apart from left to right with one shared position, and the
 * columns are written only once the whole text has passed. FieldDateText goes the other way and
 * checks nothing.
 */
#include "editor/FieldDate.h"

#include <array>
#include <cstddef>
#include <optional>

namespace jb {

namespace {

struct Date {
  int day = 0;
  int month = 0;
  int year = 0;  // 0: none
};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsDateSeparator(char c) {
  return c == '.' || c == ' ';
}

// Reads a run of at most maxDigits digits at text[at]; nothing when more digits follow.
std::optional<int> DigitRun(std::string_view text, std::size_t& at, std::size_t minDigits,
                            std::size_t maxDigits) {
  int value = 0;
  std::size_t count = 0;
  while (at < text.size() && IsDigit(text[at])) {
    // A digit too many fails the whole date, so "123.4" is not taken as day 12 with a rest.
    if (++count > maxDigits) {
      return std::nullopt;
    }
    value = 10 * value + (text[at] - '0');
    ++at;
  }
  // With minDigits 0 an empty run passes and gives 0, which is how a missing year is read.
  if (count < minDigits) {
    return std::nullopt;
  }
  return value;
}

// Fills the columns from the last digit forwards, so 5 in two columns becomes "05". The value must
// not be negative, and digits beyond N would be lost.
template <std::size_t N>
void PutDigits(std::array<char, N>& out, int value) {
  for (std::size_t i = N; i-- > 0;) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

std::optional<Date> ParseDate(std::string_view text) {
  std::size_t at = text.find_first_not_of(' ');
  if (at == std::string_view::npos) {
    return std::nullopt;
  }
  const auto day = DigitRun(text, at, 1, 2);
  if (!day || at >= text.size() || !IsDateSeparator(text[at])) {
    return std::nullopt;
  }
  ++at;
  const auto month = DigitRun(text, at, 1, 2);
  if (!month) {
    return std::nullopt;
  }
  // Stays 0 when the text ends right after the month: "1.2" and "1.2." give the same date.
  std::optional<int> year = 0;
  if (at < text.size()) {
    if (!IsDateSeparator(text[at])) {
      return std::nullopt;
    }
    ++at;
    year = DigitRun(text, at, 0, 4);
    if (!year || text.find_first_not_of(' ', at) != std::string_view::npos) {
      return std::nullopt;
    }
  }
  Date date{.day = *day, .month = *month, .year = *year};
  if (date.day < 1 || date.day > 31 || date.month < 1 || date.month > 12) {
    return std::nullopt;
  }
  // Goes by the value, not the digits typed: "5" and "0005" both become 1905, while 0 stays as no
  // year and 100 is kept.
  if (date.year >= 1 && date.year <= 99) {
    date.year += 1900;
  }
  return date;
}

}  // namespace

bool ReadFieldDate(std::string_view text, TEventRecord& record) {
  const std::optional<Date> date = ParseDate(text);
  if (!date) {
    return false;
  }
  PutDigits(record.DayDigits, date->day);
  PutDigits(record.MonthDigits, date->month);
  PutDigits(record.YearDigits, date->year);
  return true;
}

std::string FieldDateText(const TEventRecord& record) {
  const bool noYear =
      std::string_view(record.YearDigits.data(), record.YearDigits.size()) == "0000";
  std::string text{record.DayDigits[0],   record.DayDigits[1],   '.',
                   record.MonthDigits[0], record.MonthDigits[1], '.'};
  // ReadFieldDate takes these blanks for a missing year, so "01.02." with four blanks reads back
  // as year 0000.
  if (noYear) {
    text.append(4, ' ');
  } else {
    text.append(record.YearDigits.data(), record.YearDigits.size());
  }
  return text;
}

}  // namespace jb
