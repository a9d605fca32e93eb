#pragma once
// The subscription's files and a folder's cards read whole, without a box and without a throw:
// each of them is either there and read, or counts as not there, and the next check makes it anew.

#include <sys/stat.h>

#include <optional>
#include <string>

namespace jb {

// The bytes of the regular file at path, within kMaxFileBytes (base/FileBound.h) as the open
// found it; nothing, with errno set, where it is missing, no regular file, beyond the bound
// (EFBIG) or cannot be read. info, where given, receives the status of the file read.
std::optional<std::string> ReadWholeFile(const std::string& path, struct stat* info = nullptr);

}  // namespace jb
