#pragma once
// The data directory of a terminal command: the one named with -d, the working directory, or the
// installed program's, found by the launcher's own rule.

#include <optional>
#include <string>

namespace jb {

struct DataDirectory {
  std::string path;   // empty when none was found
  std::string error;  // why not, in German; empty when path is set
};

// The directory the launcher starts the program in: the launcher's rule, run by /bin/sh in the
// environment of this process. Makes nothing.
DataDirectory DesktopDataDirectory();

// The directory a command reads: dir where -d named one, else the working directory, or the
// launcher's when the working directory holds no EREIGNIS.DAT. Empty with error set (in German,
// UTF-8, naming the directory) when there is none to use. Makes nothing.
std::string ChooseDataDirectory(const std::optional<std::string>& dir, std::string& error);

// Why the EREIGNIS.DAT at path cannot be read, in German; empty when it can, or is not there.
std::string CheckEventFile(const std::string& path);

// Both of the above, as every command begins: the directory whose EREIGNIS.DAT can be read or is
// not there; empty with error set (in German, UTF-8, naming the directory or the file) otherwise.
std::string ChooseReadableDataDirectory(const std::optional<std::string>& dir, std::string& error);

}  // namespace jb
