#pragma once
// The data directory of the installed program, found by the launcher's own rule.

#include <string>

namespace jb {

struct DataDirectory {
  std::string path;   // empty when none was found
  std::string error;  // why not, in German; empty when path is set
};

// The directory the launcher starts the program in: the launcher's rule, run by /bin/sh in the
// environment of this process. Makes nothing.
DataDirectory DesktopDataDirectory();

}  // namespace jb
