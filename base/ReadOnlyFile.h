#pragma once
// Opening the program's data files, shared by their readers and writers.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace jb {

// A descriptor of the regular file at path, opened with flags (close-on-exec added), or -1 with
// errno set. The open never blocks: a FIFO would hang the program in open and a device such as
// /dev/zero in its reads. Anything but a regular file counts as a file that cannot be opened:
// EISDIR for a directory (Linux opens one for reading, but the callers' handling of a missing file
// must apply), EACCES for any other kind. info, where given, receives the file's status.
int OpenRegularFile(const std::string& path, int flags, mode_t mode = 0,
                    struct stat* info = nullptr);

// OpenRegularFile for reading.
int OpenReadOnlyFile(const std::string& path);

}  // namespace jb
