#include "calendar/EventStore.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "base/FileReplace.h"
#include "base/Paths.h"
#include "base/SysCalls.h"
#include "calendar/EventFile.h"

namespace jb {

namespace {

// The old program rewrote the file in place, so a file the user had made read-only stopped it
// with error 5; a rename would replace it regardless. Read-only is the owner's write bit, which
// holds for root as well (root may write any file), or a file this process may not open for
// writing. A missing file will be created, and one that is not a regular file is refused by the
// replace itself.
void RequireWritable(const std::string& path, IoPlace place) {
  const std::string target = ResolveLinks(path);
  struct stat info;
  if (::stat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return;
  }
  if ((info.st_mode & S_IWUSR) == 0) {
    throw IoError(IoCode::AccessDenied, place);
  }
  const int fd = sys::Open(target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) {
      return;  // gone meanwhile: the replace creates it
    }
    ThrowIoError(errno, IoCode::WriteError, place);
  }
  sys::Close(fd);  // nothing was written through it
}

void ReplaceWritable(const std::string& path, std::string_view bytes, const ReplacePlaces& places) {
  RequireWritable(path, places.Create);
  ReplaceFileWhole(path, bytes, places);
}

}  // namespace

std::string EventRecordsBytes(std::span<const TEventRecord> records) {
  std::string bytes(records.size() * kEventRecordSize, '\0');
  if (!records.empty()) {
    std::memcpy(bytes.data(), records.data(), bytes.size());
  }
  return bytes;
}

void ReplaceEventFile(std::string_view workDir, std::string_view bytes) {
  ReplaceWritable(JoinPath(workDir, kEventFileName), bytes, kEventReplacePlaces);
}

void ReplaceEventTemp(std::string_view workDir, std::string_view bytes) {
  ReplaceWritable(JoinPath(workDir, kEventTempName), bytes, kTempReplacePlaces);
}

std::vector<TEventRecord> ReadEventTemp(std::string_view workDir) {
  EventFile file({io_place::kTempRead, io_place::kTempSize, io_place::kTempClose});
  file.OpenOrThrow(JoinPath(workDir, kEventTempName), io_place::kTempOpen);
  std::vector<TEventRecord> records;
  records.reserve(static_cast<std::size_t>(file.RecordCount()));
  while (!file.AtEnd()) {
    records.push_back(file.ReadNext());
  }
  file.Close();
  return records;
}

}  // namespace jb
