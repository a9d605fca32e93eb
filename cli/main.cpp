// jahresbote-ansage: prints the announcement of this moment; see jahresbote-ansage.1.

#include <unistd.h>

#include <string>
#include <vector>

#include "base/FileIo.h"
#include "calendar/LocalClock.h"
#include "cli/Ansage.h"
#include "cli/AnsageOptions.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  jb::LocalClock clock;
  const jb::AnsageResult result = jb::RunAnsage(args, clock);

  int status = result.status;
  std::string err = result.err;
  if (!jb::WriteFully(STDOUT_FILENO, result.out.data(), result.out.size())) {
    err += std::string(jb::kAnsageName) + ": Standardausgabe: kann nicht geschrieben werden\n";
    status = jb::kAnsageError;
  }
  // After the announcement, so that its lines stand together where both go to one terminal.
  jb::WriteFully(STDERR_FILENO, err.data(), err.size());
  return status;
}
