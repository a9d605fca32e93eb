#pragma once
// Opening a data file for reading, shared by the readers of the program's files.

#include <string>

namespace jb {

// A read-only descriptor of path, or -1 with errno set. A directory counts as a file that cannot
// be opened (EISDIR): Linux opens one, but the callers' handling of a missing file must apply.
int OpenReadOnlyFile(const std::string& path);

}  // namespace jb
