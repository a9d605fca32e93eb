#pragma once
// The one read loop and the one write loop of the program's files.

#include <sys/types.h>

#include <cstddef>
#include <optional>

namespace jb {

// Reads until size bytes are in out or the file ends: at offset when one is given, else at the
// descriptor's position. Returns the number read (less than size only at the end of the file),
// or -1 with errno set.
ssize_t ReadFully(int fd, char* out, std::size_t size, std::optional<off_t> offset = {});

// Writes all size bytes; false with errno set when a write fails. A write that makes no progress
// counts as a full disk (ENOSPC).
bool WriteFully(int fd, const char* data, std::size_t size);

}  // namespace jb
