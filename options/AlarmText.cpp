/*
 * Cuts blanks and a sign off the front of the text, requires the rest to be digits and sums them
 * under a range check; each failure gives nullopt.
 */
#include "options/AlarmText.h"

#include <algorithm>
#include <limits>

namespace jb {

std::optional<std::int16_t> ParseAlarmText(std::string_view text) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos)
    return std::nullopt;
  text.remove_prefix(start);

  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // all_of holds for an empty range, so a lone sign needs the empty test.
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }

  // Accumulated towards the sign so that -32768 converts; any value beyond 16 bits is refused.
  int value = 0;
  for (char c : text) {
    const int digit = c - '0';
    value = value * 10 + (negative ? -digit : digit);
    // Checked after each digit, so value cannot overflow int: "40000" is refused at its fifth
    // digit, while "-12" runs 0, -1, -12.
    if (value > std::numeric_limits<std::int16_t>::max() ||
        value < std::numeric_limits<std::int16_t>::min()) {
      return std::nullopt;
    }
  }
  return static_cast<std::int16_t>(value);
}

}  // namespace jb
