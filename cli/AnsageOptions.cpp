#include "cli/AnsageOptions.h"

#include <algorithm>

#include "cli/TerminalText.h"
#include "options/AlarmText.h"

namespace jb {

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

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

int Digits(std::string_view text) {
  int value = 0;
  for (const char c : text) {
    value = value * 10 + (c - '0');
  }
  return value;
}

std::string Quoted(std::string_view text) {
  return "»" + PrintableUtf8(text) + "«";
}

struct Option {
  std::string_view longName;  // without "--"
  char shortName;             // 0: none
  bool takesValue;
};

constexpr Option kOptions[] = {
    {"dir", 'd', true}, {"days", 0, true},   {"date", 0, true},
    {"time", 0, true},  {"quiet", 0, false}, {"help", 'h', false},
};

// Stores one option's value; the error, or empty.
std::string Apply(std::string_view name, std::string_view value, AnsageOptions& options) {
  if (name == "dir") {
    if (value.empty()) {
      return "--dir: das Verzeichnis fehlt";
    }
    options.dir = std::string(value);
  } else if (name == "days") {
    const std::optional<std::int16_t> days = ParseAlarmText(value);
    if (!days) {
      return "--days: " + Quoted(value) + " ist keine ganze Zahl von -32768 bis 32767";
    }
    options.days = days;
  } else if (name == "date") {
    CalendarDate date;
    switch (ParseIsoDate(value, date)) {
      case DateProblem::Form:
        return "--date: " + Quoted(value) + " ist kein Datum der Form JJJJ-MM-TT";
      case DateProblem::NoSuchDay:
        return "--date: den Tag " + Quoted(value) + " gibt es nicht";
      case DateProblem::None:
        options.date = date;
        break;
    }
  } else if (name == "time") {
    const std::optional<TimeOfDay> time = ParseClockTime(value);
    if (!time) {
      return "--time: " + Quoted(value) + " ist keine Uhrzeit von 00:00 bis 23:59 (HH:MM)";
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

ParsedArguments ParseAnsageArguments(const std::vector<std::string>& args) {
  ParsedArguments parsed;
  AnsageOptions& options = parsed.options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const Option* option = nullptr;
    std::optional<std::string_view> attached;  // a value in the same argument
    std::string_view spelled = arg;            // the option as typed, for messages
    if (arg.size() > 2 && arg.starts_with("--")) {
      std::string_view name = arg.substr(2);
      if (const std::size_t equals = name.find('='); equals != std::string_view::npos) {
        attached = name.substr(equals + 1);
        name = name.substr(0, equals);
        spelled = arg.substr(0, equals + 2);
      }
      for (const Option& known : kOptions) {
        if (known.longName == name) {
          option = &known;
        }
      }
    } else if (arg.size() >= 2 && arg[0] == '-' && arg[1] != '-') {
      spelled = arg.substr(0, 2);
      for (const Option& known : kOptions) {
        if (known.shortName == arg[1]) {
          option = &known;
        }
      }
      if (arg.size() > 2) {
        attached = arg.substr(2);
      }
    } else {
      parsed.error = "unerwartetes Argument " + Quoted(arg);
      return parsed;
    }

    if (option == nullptr) {
      parsed.error = "unbekannte Option " + Quoted(spelled);
      return parsed;
    }
    std::string_view value;
    if (option->takesValue) {
      if (attached) {
        value = *attached;
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        parsed.error = "die Option " + Quoted(spelled) + " verlangt einen Wert";
        return parsed;
      }
    } else if (attached) {
      parsed.error = "die Option " + Quoted(spelled) + " nimmt keinen Wert";
      return parsed;
    }
    if (std::string error = Apply(option->longName, value, options); !error.empty()) {
      parsed.error = std::move(error);
      return parsed;
    }
  }
  return parsed;
}

DateProblem ParseIsoDate(std::string_view text, CalendarDate& date) {
  const bool form = text.size() == 10 && text[4] == '-' && text[7] == '-' &&
                    std::all_of(text.begin(), text.begin() + 4, IsDigit) && IsDigit(text[5]) &&
                    IsDigit(text[6]) && IsDigit(text[8]) && IsDigit(text[9]);
  if (!form) {
    return DateProblem::Form;
  }
  const CalendarDate parsed{static_cast<std::int16_t>(Digits(text.substr(0, 4))),
                            static_cast<std::int8_t>(Digits(text.substr(5, 2))),
                            static_cast<std::int8_t>(Digits(text.substr(8, 2)))};
  if (!IsCalendarDate(parsed)) {
    return DateProblem::NoSuchDay;
  }
  date = parsed;
  return DateProblem::None;
}

std::optional<TimeOfDay> ParseClockTime(std::string_view text) {
  const std::size_t colon = text.find(':');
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
  if (h > 23 || m > 59) {
    return std::nullopt;
  }
  return TimeOfDay{static_cast<std::int8_t>(h), static_cast<std::int8_t>(m)};
}

}  // namespace jb
