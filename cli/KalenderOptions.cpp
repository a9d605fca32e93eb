/*
 * Turns the arguments into a KalenderOptions value or one German error sentence. ParseOptions does
 * the splitting and calls Apply once for each recognised option, in the order typed, which is why
 * a later value overwrites an earlier one. Paths are only stored here; whether they exist or can
 * be written shows when the command runs.
 */
#include "cli/KalenderOptions.h"

#include "cli/CommandLine.h"

namespace jb {

// The extern declaration in the header gives this constant external linkage; without that include
// a const at namespace scope would be visible only here.
const std::string_view kKalenderHelp =
    "Aufruf: jahresbote-kalender [OPTION]...\n"
    "Gibt die Ereignisse aus EREIGNIS.DAT als Kalender im iCalendar-Format aus: jedes als\n"
    "ganztägiger Termin, der sich jedes Jahr wiederholt, für Kalenderprogramme und Telefone.\n"
    "Ohne EREIGNIS.DAT ist es ein Kalender ohne Termine. EREIGNIS.DAT bleibt, wie sie ist.\n"
    "\n"
    "  -d, --dir VERZEICHNIS  liest EREIGNIS.DAT aus VERZEICHNIS; ohne die Option aus dem\n"
    "                         Arbeitsverzeichnis oder, wenn dort keine EREIGNIS.DAT liegt,\n"
    "                         aus dem Datenverzeichnis des Menüeintrags\n"
    "                         ($XDG_DATA_HOME/jahresbote oder ~/.local/share/jahresbote)\n"
    "  -o, --out DATEI        schreibt den Kalender in DATEI statt auf die Standardausgabe;\n"
    "                         eine vorhandene DATEI wird erst ersetzt, wenn der neue Kalender\n"
    "                         vollständig geschrieben ist\n"
    "      --quiet            meldet auf der Fehlerausgabe nur Fehler, nicht die Zahl der\n"
    "                         ausgelassenen Ereignisse\n"
    "  -h, --help             zeigt diese Hilfe\n"
    "\n"
    "Ein Ereignis ohne festen Tag im Jahr oder mit einem Datum, das sich nicht lesen lässt,\n"
    "wird ausgelassen; wie viele und warum, steht auf der Fehlerausgabe.\n"
    "\n"
    "Rückgabewert: 0, wenn der Kalender geschrieben wurde (auch ohne EREIGNIS.DAT); 2 bei\n"
    "einem Fehler.\n";

namespace {

// The long names have to match the strings Apply compares, because a name it does not know is
// passed over without an error.
constexpr OptionSpec kOptions[] = {
    kDirOption,
    {"out", 'o', true},
    {"quiet", 0, false},
    {"help", 'h', false},
};

// Stores one option's value; the error, or empty.
std::string Apply(std::string_view name, std::string_view value, KalenderOptions& options) {
  if (name == "dir") {
    return SetDirOption(value, options.dir);
  }
  if (name == "out") {
    // An empty name is refused here, so that "--out=" is reported as a bad command line and not as
    // a failing file later.
    if (value.empty()) {
      return "--out: die Datei fehlt";
    }
    options.out = std::string(value);
  } else if (name == "quiet") {
    options.quiet = true;
  } else if (name == "help") {
    options.help = true;
  }
  return {};
}

}  // namespace

ParsedKalenderArguments ParseKalenderArguments(const std::vector<std::string>& args) {
  ParsedKalenderArguments parsed;
  // The lambda refers to parsed, which is filled while the call runs; error is assigned only after
  // the last option was handled or one failed.
  parsed.error = ParseOptions(args, kOptions, [&](std::string_view name, std::string_view value) {
    return Apply(name, value, parsed.options);
  });
  return parsed;
}

}  // namespace jb
