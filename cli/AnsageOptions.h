#pragma once
// The command line of jahresbote-ansage.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/MomentClock.h"

namespace jb {

inline constexpr std::string_view kAnsageName = "jahresbote-ansage";

// The text of --help, in UTF-8.
extern const std::string_view kAnsageHelp;

struct AnsageOptions {
  std::optional<std::string> dir;    // -d, --dir
  std::optional<std::int16_t> days;  // --days, as the ALARM dialog reads a number
  std::optional<CalendarDate> date;  // --date YYYY-MM-DD
  std::optional<TimeOfDay> time;     // --time HH:MM
  bool quiet = false;                // --quiet: the sentences only
  bool help = false;                 // -h, --help
};

struct ParsedArguments {
  AnsageOptions options;
  std::string error;  // in German, UTF-8; empty when the arguments are good
};

// args without the program's name. Options take their value as the next argument or after "="
// (--days=3, and -d DIR or -dDIR); a later option of the same kind wins over an earlier one.
ParsedArguments ParseAnsageArguments(const std::vector<std::string>& args);

enum class DateProblem { None, Form, NoSuchDay };
// "YYYY-MM-DD" with a four-digit year from 0001 and a day that exists.
DateProblem ParseIsoDate(std::string_view text, CalendarDate& date);
// "HH:MM" or "H:MM", 00:00 to 23:59.
std::optional<TimeOfDay> ParseClockTime(std::string_view text);

}  // namespace jb
