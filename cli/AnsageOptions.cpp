/*
 * Turns the argument strings into an AnsageOptions value or one German error sentence.
 * ParseOptions splits the arguments and calls back into Apply for each option in turn; Apply
 * converts the text and stores it only when the conversion succeeds. An option that was not given
 * leaves its optional empty, so a caller can tell it from one given with the value 0. The date and
 * time parsers can also be called on their own and share the two digit helpers.
 */
#include "cli/AnsageOptions.h"

#include <algorithm>

#include "cli/CommandLine.h"
#include "options/AlarmText.h"

namespace jb {

// Nothing derives this text from kOptions, so a new or changed option has to be entered in both.
const std::string_view kAnsageHelp =
    "Aufruf: jahresbote-ansage [OPTION]...\n"
    "Gibt die Ansage des Jahresboten für diesen Augenblick aus, wie das Programm sie in\n"
    "ANSAGE.TXT schreibt: den Gruß mit Wochentag und Datum, die Uhrzeit und einen Satz für\n"
    "jedes Ereignis aus EREIGNIS.DAT, das in den nächsten oder den vergangenen Tagen liegt.\n"
    "Es schreibt keine Datei und spielt keine Melodie.\n"
    "\n"
    "  -d, --dir VERZEICHNIS  liest EREIGNIS.DAT und OPTIONS.DAT aus VERZEICHNIS; ohne die\n"
    "                         Option aus dem Arbeitsverzeichnis oder, wenn dort keine\n"
    "                         EREIGNIS.DAT liegt, aus dem Datenverzeichnis des Menüeintrags\n"
    "                         ($XDG_DATA_HOME/jahresbote oder ~/.local/share/jahresbote)\n"
    "      --days N           sagt Ereignisse bis N Tage davor und danach an, wie im Dialog\n"
    "                         Alarmzeit (Vorgabe: AlarmDays aus OPTIONS.DAT, sonst 2)\n"
    "      --date JJJJ-MM-TT  sagt diesen Tag an, zur Uhrzeit von jetzt\n"
    "      --time HH:MM       sagt diese Uhrzeit an, am Tag von heute\n"
    "      --quiet            gibt nur die Sätze der Ereignisse aus, und nichts an einem Tag\n"
    "                         ohne Ereignis\n"
    "  -h, --help             zeigt diese Hilfe\n"
    "\n"
    "Steuerzeichen in EREIGNIS.DAT erscheinen als \xEF\xBF\xBD und werden mit ihrer Zeile auf der\n"
    "Fehlerausgabe gemeldet.\n"
    "\n"
    "Rückgabewert: 0, wenn mindestens ein Ereignis angesagt wurde; 1, wenn keines angesagt\n"
    "wurde (auch ohne EREIGNIS.DAT); 2 bei einem Fehler.\n";

namespace {

// Compares against the ASCII range because std::isdigit is undefined for negative values, which
// the bytes of UTF-8 text have where char is signed.
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Expects a short run of digits that the caller has already checked: neither other characters nor
// overflow are caught here. "2024" runs through 2, 20, 202 and 2024.
int Digits(std::string_view text) {
  int value = 0;
  for (const char c : text) {
    value = value * 10 + (c - '0');
  }
  return value;
}

// Each long name must also have a branch in Apply. A name listed only here would be accepted and
// then dropped without an error.
constexpr OptionSpec kOptions[] = {
    kDirOption,        {"days", 0, true},   {"date", 0, true},
    {"time", 0, true}, {"quiet", 0, false}, {"help", 'h', false},
};

// Stores one option's value; the error, or empty.
std::string Apply(std::string_view name, std::string_view value, AnsageOptions& options) {
  if (name == "dir") {
    return SetDirOption(value, options.dir);
  } else if (name == "days") {
    const std::optional<std::int16_t> days = ParseAlarmText(value);
    // Tests whether a number was read, not its value, so a parsed 0 is not taken for an error.
    if (!days) {
      return "--days: " + QuotedArgument(value) + " ist keine ganze Zahl von -32768 bis 32767";
    }
    options.days = days;
  } else if (name == "date") {
    CalendarDate date;
    // The two failures get different sentences: 2023-2-1 has the wrong form, while 2023-02-30 has
    // the right form but names no day.
    switch (ParseIsoDate(value, date)) {
      case DateProblem::Form:
        return "--date: " + QuotedArgument(value) + " ist kein Datum der Form JJJJ-MM-TT";
      case DateProblem::NoSuchDay:
        return "--date: den Tag " + QuotedArgument(value) + " gibt es nicht";
      case DateProblem::None:
        options.date = date;
        break;
    }
  } else if (name == "time") {
    const std::optional<TimeOfDay> time = ParseClockTime(value);
    if (!time) {
      return "--time: " + QuotedArgument(value) + " ist keine Uhrzeit von 00:00 bis 23:59 (HH:MM)";
    }
    options.time = time;
  } else if (name == "quiet") {
    options.quiet = true;
  } else if (name == "help") {
    options.help = true;
  }
  return {};
}

}  // namespace

// The callback writes into parsed by reference while ParseOptions runs. After an error the options
// before the bad one are already stored, so error has to be looked at first.
ParsedArguments ParseAnsageArguments(const std::vector<std::string>& args) {
  ParsedArguments parsed;
  parsed.error = ParseOptions(args, kOptions, [&](std::string_view name, std::string_view value) {
    return Apply(name, value, parsed.options);
  });
  return parsed;
}

DateProblem ParseIsoDate(std::string_view text, CalendarDate& date) {
  // The length is compared first, and the short-circuit keeps the indexing after it inside the
  // text.
  const bool form = text.size() == 10 && text[4] == '-' && text[7] == '-' &&
                    std::all_of(text.begin(), text.begin() + 4, IsDigit) && IsDigit(text[5]) &&
                    IsDigit(text[6]) && IsDigit(text[8]) && IsDigit(text[9]);
  if (!form) {
    return DateProblem::Form;
  }
  // The casts lose nothing: four digits give at most 9999, which fits 16 bits, and two give at
  // most 99, which fits 8.
  const CalendarDate parsed{static_cast<std::int16_t>(Digits(text.substr(0, 4))),
                            static_cast<std::int8_t>(Digits(text.substr(5, 2))),
                            static_cast<std::int8_t>(Digits(text.substr(8, 2)))};
  if (!IsCalendarDate(parsed)) {
    return DateProblem::NoSuchDay;
  }
  // Written only here, so the caller's date is unchanged after either failure.
  date = parsed;
  return DateProblem::None;
}

std::optional<TimeOfDay> ParseClockTime(std::string_view text) {
  const std::size_t colon = text.find(':');
  // One or two characters before the colon and exactly two after it: "9:05" has the colon at 1 and
  // size 4 and passes, "09:5" has it at 2 and size 4 where 5 is needed. A second colon fails the
  // digit check below.
  if (colon == std::string_view::npos || colon < 1 || colon > 2 || text.size() != colon + 3) {
    return std::nullopt;
  }
  const std::string_view hour = text.substr(0, colon);
  const std::string_view minute = text.substr(colon + 1);
  if (!std::all_of(hour.begin(), hour.end(), IsDigit) ||
      !std::all_of(minute.begin(), minute.end(), IsDigit)) {
    return std::nullopt;
  }
  const int h = Digits(hour);
  const int m = Digits(minute);
  // Upper limits are enough, since digits alone cannot give a negative number. 24:00 is refused.
  if (h > 23 || m > 59) {
    return std::nullopt;
  }
  return TimeOfDay{static_cast<std::int8_t>(h), static_cast<std::int8_t>(m)};
}

}  // namespace jb
