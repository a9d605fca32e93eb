#include "subscription/WholeFile.h"

#include <fcntl.h>

#include <cerrno>

#include "base/FileBound.h"
#include "base/FileDescriptor.h"
#include "base/FileIo.h"
#include "base/ReadOnlyFile.h"

namespace jb {

std::optional<std::string> ReadWholeFile(const std::string& path, struct stat* info) {
  struct stat status {};
  const FileDescriptor file(OpenRegularFile(path, O_RDONLY, 0, &status));
  if (!file.IsOpen()) {
    return std::nullopt;
  }
  if (!WithinFileBound(status.st_size)) {
    errno = EFBIG;
    return std::nullopt;
  }
  std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
  const ssize_t read = ReadFully(file.Get(), bytes.data(), bytes.size());
  if (read < 0) {
    return std::nullopt;
  }
  // A file that shrank since the open is taken as far as it went; one that grew, as the open
  // found it: either way one state of it, never more than the bound.
  bytes.resize(static_cast<std::size_t>(read));
  if (info != nullptr) {
    *info = status;
  }
  return bytes;
}

}  // namespace jb
