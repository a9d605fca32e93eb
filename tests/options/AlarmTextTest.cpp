/*
 * Checks ParseAlarmText against a table of texts, each with the number it must give or with no
 * value. What passes is leading blanks, at most one sign, then decimal digits up to the end of the
 * text.
 */
#include "options/AlarmText.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace jb {
namespace {

struct ParseCase {
  const char* text;
  std::optional<std::int16_t> expected;
};

// The range is tested on both sides of each limit: 32767 and -32768 pass, 32768 and -32769 give no
// value rather than a clamped or wrapped one.
TEST(ParseAlarmText, AcceptsOnlyBlanksSignAndDecimalDigitsWithin16Bits) {
  const std::vector<ParseCase> cases = {
      {"5", 5},
      {"  7", 7},
      {"0", 0},
      {"0007", 7},
      {"+3", 3},
      {"-2", -2},
      {"   -15", -15},
      {"32767", 32767},
      {"-32768", -32768},
      {"+32767", 32767},
      {"32768", std::nullopt},
      {"-32769", std::nullopt},
      {"65538", std::nullopt},  // would wrap to 2
      {"2147483647", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"7 ", std::nullopt},
      {"7a", std::nullopt},
      {"a7", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"  -", std::nullopt},
      {"- 5", std::nullopt},
      {"+-5", std::nullopt},
      {"$10", std::nullopt},
      {"$A", std::nullopt},
      {"0x10", std::nullopt},
      {"\t5", std::nullopt},
      {"5.0", std::nullopt},
      {"1e3", std::nullopt},
  };
  for (const ParseCase& c : cases) {
    // The quotes make blanks at either end visible in the failure message.
    EXPECT_EQ(ParseAlarmText(c.text), c.expected) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace jb
