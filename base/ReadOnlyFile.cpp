#include "base/ReadOnlyFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "base/SysCalls.h"

namespace jb {

int OpenRegularFile(const std::string& path, int flags, mode_t mode, struct stat* info) {
  const int fd = sys::Open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) {
    // Only special files answer so: a FIFO opened for writing without a reader, a device
    // without its driver.
    if (errno == ENXIO || errno == ENODEV) {
      errno = EACCES;
    }
    return -1;
  }
  struct stat status;
  if (::fstat(fd, &status) != 0) {
    const int err = errno;
    sys::Close(fd);
    errno = err;
    return -1;
  }
  if (!S_ISREG(status.st_mode)) {
    sys::Close(fd);
    errno = S_ISDIR(status.st_mode) ? EISDIR : EACCES;
    return -1;
  }
  // Without effect on a regular file today, but its reads and writes are meant to wait. F_SETFL
  // takes only the status flags of flags, so there is no need to ask for the current ones first.
  (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  if (info != nullptr) {
    *info = status;
  }
  return fd;
}

int OpenReadOnlyFile(const std::string& path) {
  return OpenRegularFile(path, O_RDONLY);
}

}  // namespace jb
