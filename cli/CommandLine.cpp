/*
 * Reads a command line against a table of options and builds the messages and exit status that a
 * command ends with. ParseOptions finds the table entry for each argument, settles its value and
 * hands both to the caller's setter, stopping at the first error. The message helpers put that
 * error, or a reason made from an errno value, an IoCode or a size, into lines for standard error.
 * FinishCommand comes last, because it writes both streams and may still change the status.
 */
#include "cli/CommandLine.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/FileBound.h"
#include "base/FileIo.h"
#include "cli/TerminalText.h"

namespace jb {

std::string ParseOptions(const std::vector<std::string>& args, std::span<const OptionSpec> options,
                         const OptionSetter& set) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const OptionSpec* option = nullptr;
    // Being optional, it keeps "--days=", which has an attached empty value, apart from "--days",
    // which takes the next argument.
    std::optional<std::string_view> attached;  // a value in the same argument
    std::string_view spelled = arg;            // the option as typed, for messages
    // A bare "--" is too short for this branch and fails the next one too, so it ends as an
    // unexpected argument.
    if (arg.size() > 2 && arg.starts_with("--")) {
      std::string_view name = arg.substr(2);
      if (const std::size_t equals = name.find('='); equals != std::string_view::npos) {
        attached = name.substr(equals + 1);
        name = name.substr(0, equals);
        // The position was counted without the two dashes, so they are added back: in "--days=3"
        // the sign is at 4 and the first 6 characters give "--days".
        spelled = arg.substr(0, equals + 2);
      }
      for (const OptionSpec& known : options) {
        if (known.longName == name) {
          option = &known;
        }
      }
    } else if (arg.size() >= 2 && arg[0] == '-' && arg[1] != '-') {
      // Only one letter is the option and the rest is its value, so short options cannot be
      // joined: "-hd" is read as -h with the value "d" and refused.
      spelled = arg.substr(0, 2);
      for (const OptionSpec& known : options) {
        if (known.shortName == arg[1]) {
          option = &known;
        }
      }
      if (arg.size() > 2) {
        attached = arg.substr(2);
      }
    } else {
      return "unerwartetes Argument " + QuotedArgument(arg);
    }

    if (option == nullptr) {
      return "unbekannte Option " + QuotedArgument(spelled);
    }
    std::string_view value;
    if (option->takesValue) {
      if (attached) {
        value = *attached;
      } else if (i + 1 < args.size()) {
        // The increment makes the loop skip the value. It is taken even if it starts with a dash,
        // which lets a negative number follow --days.
        value = args[++i];
      } else {
        return "die Option " + QuotedArgument(spelled) + " verlangt einen Wert";
      }
    } else if (attached) {
      return "die Option " + QuotedArgument(spelled) + " nimmt keinen Wert";
    }
    // The setter gets the long name even where the short one was typed, so it needs to compare
    // only one spelling.
    if (std::string error = set(option->longName, value); !error.empty()) {
      return error;
    }
  }
  return {};
}

// Refuses "--dir=" and an empty argument, so a directory that is set is never the empty string.
std::string SetDirOption(std::string_view value, std::optional<std::string>& dir) {
  if (value.empty()) {
    return "--dir: das Verzeichnis fehlt";
  }
  dir = std::string(value);
  return {};
}

std::string QuotedArgument(std::string_view text) {
  return "»" + PrintableUtf8(text) + "«";
}

// Adds message as it stands. Text from outside has to go through QuotedArgument or PrintableUtf8
// before it gets here.
std::string CommandMessage(std::string_view command, std::string_view message) {
  std::string line(command);
  line += ": ";
  line += message;
  line += '\n';
  return line;
}

std::string UsageMessage(std::string_view command, std::string_view error) {
  return CommandMessage(command, error) + "„" + std::string(command) +
         " --help“ zeigt die Optionen.\n";
}

std::string ErrnoReason(int err) {
  switch (err) {
    case ENOENT:
      return "nicht gefunden";
    case EACCES:
    case EPERM:
      return "Zugriff verweigert";
    case EISDIR:
      return "ist ein Verzeichnis, keine Datei";
    case ENOTDIR:
      return "ein Teil des Pfades ist kein Verzeichnis";
    case ELOOP:
      return "zu viele symbolische Verknüpfungen";
    case ENAMETOOLONG:
      return "der Name ist zu lang";
    case EIO:
      return "Ein-/Ausgabefehler";
    default:
      return "Fehler " + std::to_string(err) + " (" + std::strerror(err) + ")";
  }
}

// A code without a case leaves the switch and is shown by its number.
std::string IoCodeReason(IoCode code) {
  switch (code) {
    case IoCode::FileNotFound:
      return "nicht gefunden";
    case IoCode::PathNotFound:
      return "Pfad nicht gefunden";
    case IoCode::AccessDenied:
      return "Zugriff verweigert";
    case IoCode::ReadError:
      return "Lesefehler";
    case IoCode::WriteError:
      return "Schreibfehler";
    case IoCode::FileNotOpen:
    case IoCode::NotOpenForInput:
    case IoCode::NotOpenForOutput:
      return "Datei nicht geöffnet";
  }
  return "Fehler " + std::to_string(static_cast<int>(code));
}

std::string TooLargeReason(std::int64_t size) {
  return "zu groß: " + std::to_string(MegabytesOf(size)) +
         " MB, gelesen werden Ereignisdateien bis " + std::to_string(MegabytesOf(kMaxFileBytes)) +
         " MB";
}

int FinishCommand(std::string_view command, std::string_view out, std::string err, int status,
                  int errorStatus) {
  // A failed write replaces even a successful status, so a script does not take cut-off output for
  // a complete result. The new message goes behind those already in err.
  if (!WriteFully(STDOUT_FILENO, out.data(), out.size())) {
    err += CommandMessage(command, "Standardausgabe: kann nicht geschrieben werden");
    status = errorStatus;
  }
  // After the output, so that its lines stand together where both go to one terminal.
  WriteFully(STDERR_FILENO, err.data(), err.size());
  return status;
}

}  // namespace jb
