/*
 * Loops over reads and writes that may transfer less than asked, until all bytes are through, the
 * file ends or a call fails.
 */
#include "base/FileIo.h"

#include <cerrno>

#include "base/SysCalls.h"

namespace jb {

ssize_t ReadFully(int fd, char* out, std::size_t size, std::optional<off_t> offset) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n =
        offset ? sys::PRead(fd, out + done, size - done, *offset + static_cast<off_t>(done))
               : sys::Read(fd, out + done, size - done);
    if (n < 0) {
      return -1;
    }
    if (n == 0) {
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

bool WriteFully(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = sys::Write(fd, data, size);
    if (n < 0) {
      return false;
    }
    // Zero is no error to the kernel and sets no errno; going round again could loop forever.
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace jb
