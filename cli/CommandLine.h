#pragma once
// What the terminal commands share: their command-line forms, their messages, the reasons they
// give for a failing file, and the end of main.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/IoError.h"

namespace jb {

struct OptionSpec {
  std::string_view longName;  // without "--"
  char shortName;             // 0: none
  bool takesValue;
};

// -d, --dir: the data directory, shared by every command.
inline constexpr OptionSpec kDirOption{"dir", 'd', true};

// Stores one option, named by its long name, with its value (empty for an option without one);
// returns the error, or empty.
using OptionSetter = std::function<std::string(std::string_view longName, std::string_view value)>;

// Reads args (without the program's name) against options and hands each option to set, in order;
// returns the first error in German (UTF-8), or empty. Options take their value as the next
// argument or after "=" (--days=3, and -d DIR or -dDIR).
std::string ParseOptions(const std::vector<std::string>& args, std::span<const OptionSpec> options,
                         const OptionSetter& set);

// The value of -d/--dir into dir; the error, or empty.
std::string SetDirOption(std::string_view value, std::optional<std::string>& dir);

// An argument as a message quotes it: »text«, without control characters.
std::string QuotedArgument(std::string_view text);

// "command: message" and a line feed.
std::string CommandMessage(std::string_view command, std::string_view message);

// A bad command line: the error and where the options are shown.
std::string UsageMessage(std::string_view command, std::string_view error);

// Why a file operation failed, in German: for an errno value, and for the core's error number.
std::string ErrnoReason(int err);
std::string IoCodeReason(IoCode code);

// The reason for an event file beyond kMaxFileBytes: "zu groß: 257 MB, gelesen werden ...".
std::string TooLargeReason(std::int64_t size);

// The end of main: out to standard output in full, then err to standard error; a failing standard
// output is an error of its own. The exit status.
int FinishCommand(std::string_view command, std::string_view out, std::string err, int status,
                  int errorStatus);

}  // namespace jb
