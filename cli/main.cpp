// jahresbote-ansage: prints the announcement of this moment; see jahresbote-ansage.1.

#include <string>
#include <vector>

#include "calendar/LocalClock.h"
#include "cli/Ansage.h"
#include "cli/AnsageOptions.h"
#include "cli/CommandLine.h"

int main(int argc, char** argv) {
  // Leaves out argv[0], the program's name. With argc 0 there is none to skip, and argv + 1 would
  // lie behind the end of the range.
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  jb::LocalClock clock;
  const jb::AnsageResult result = jb::RunAnsage(args, clock);
  return jb::FinishCommand(jb::kAnsageName, result.out, result.err, result.status,
                           jb::kAnsageError);
}
