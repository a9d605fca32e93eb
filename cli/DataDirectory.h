#pragma once
// The data directory of the installed program, found by the launcher's own rule.

#include <string>

namespace jb {

struct DataDirectory {
  std::string Path;   // empty when none was found
  std::string Error;  // why not, in German; empty when Path is set
};

// The directory the launcher starts the program in: the launcher's rule, run by /bin/sh in the
// environment of this process. Makes nothing.
DataDirectory DesktopDataDirectory();

}  // namespace jb
