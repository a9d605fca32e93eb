#pragma once
// The command line of jahresbote-kalender.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jb {

inline constexpr std::string_view kKalenderName = "jahresbote-kalender";

// The text of --help, in UTF-8.
extern const std::string_view kKalenderHelp;

struct KalenderOptions {
  std::optional<std::string> dir;  // -d, --dir
  std::optional<std::string> out;  // -o, --out: the file to replace, in place of standard output
  bool quiet = false;              // --quiet: errors only on standard error
  bool help = false;               // -h, --help
};

struct ParsedKalenderArguments {
  KalenderOptions options;
  std::string error;  // in German, UTF-8; empty when the arguments are good
};

// args without the program's name, in the forms of jahresbote-ansage: a value as the next
// argument or after "=", and a later option of the same kind over an earlier one.
ParsedKalenderArguments ParseKalenderArguments(const std::vector<std::string>& args);

}  // namespace jb
