// jahresbote-kalender: the events as an iCalendar file; see jahresbote-kalender.1.

#include <unistd.h>

#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Kalender.h"
#include "cli/KalenderOptions.h"

// With argc 0 there is no program name to skip, and starting at argv + 1 would put the range's
// begin behind its end.
int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const jb::KalenderResult result = jb::RunKalender(args, STDOUT_FILENO);
  return jb::FinishCommand(jb::kKalenderName, result.out, result.err, result.status,
                           jb::kKalenderError);
}
