#pragma once
// jahresbote-ansage: the lines of the ANSAGE.TXT the program would write at this moment, for a
// terminal. The program's own core writes the announcement, into memory, so that no file is made
// or changed and the sentences are exactly the window's.

#include <string>
#include <vector>

#include "calendar/Clock.h"

namespace jb {

// Exit statuses, for shell scripts and login files.
inline constexpr int kAnsageAnnounced = 0;  // at least one event was announced
inline constexpr int kAnsageNothing = 1;    // none was (also without EREIGNIS.DAT)
inline constexpr int kAnsageError = 2;      // a bad option, a file that cannot be read

struct AnsageResult {
  int status = kAnsageError;
  std::string out;  // UTF-8 lines, each ended by LF
  std::string err;  // messages and control-character warnings, UTF-8 lines
};

// Runs the command with args (without the program's name) against clock, in the working
// directory and environment of the process. Writes nothing itself: main prints the result.
AnsageResult RunAnsage(const std::vector<std::string>& args, Clock& clock);

}  // namespace jb
