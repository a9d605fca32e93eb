#include "calendar/EventStore.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "base/FileBound.h"
#include "base/FileDescriptor.h"
#include "base/FileIo.h"
#include "base/FileReplace.h"
#include "base/Paths.h"
#include "base/ReadOnlyFile.h"
#include "base/SysCalls.h"

namespace jb {

namespace {

// A file the user has made read-only is not to be rewritten: it stops the rewrite with error 5. A
// rename needs no write permission on the file itself and would replace it regardless, so the
// permission is checked here. Read-only is the owner's write bit, which holds for root as well
// (root may write any file), or a file this process may not open for writing. A missing file will
// be created, and one that is not a regular file is refused by the replace itself.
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

void ReplaceWritable(const std::string& path, std::string_view bytes, const ReplacePlaces& places,
                     Durability durability) {
  RequireWritable(path, places.create);
  ReplaceFileWhole(path, bytes, places, durability);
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
  ReplaceWritable(JoinPath(workDir, kEventFileName), bytes, kEventReplacePlaces,
                  Durability::Flushed);
}

void ReplaceEventTemp(std::string_view workDir, std::string_view bytes) {
  // The program never reads EREIGNIS.TMP back as the user's events, and what it holds is in
  // EREIGNIS.DAT or, after a failed import, still in the import file: a crash that loses it loses
  // no event, so the program does not wait for it to reach the disk.
  ReplaceWritable(JoinPath(workDir, kEventTempName), bytes, kTempReplacePlaces,
                  Durability::Unflushed);
}

void ReplaceEventBackup(std::string_view workDir, EventBackup backup, std::string_view bytes) {
  static constexpr ReplacePlaces kCutPlaces{io_place::kBackupCreate, io_place::kBackupWrite,
                                            io_place::kBackupMode,   io_place::kBackupFlush,
                                            io_place::kBackupClose,  io_place::kBackupReplace};
  static constexpr ReplacePlaces kUtf8Places{
      io_place::kUtf8BackupCreate, io_place::kUtf8BackupWrite, io_place::kUtf8BackupMode,
      io_place::kUtf8BackupFlush,  io_place::kUtf8BackupClose, io_place::kUtf8BackupReplace};
  const bool cut = backup == EventBackup::Cut;
  // The copy is all that is left of what the rewrite changes: it reaches the disk first.
  ReplaceWritable(JoinPath(workDir, cut ? kEventBackupName : kEventUtf8BackupName), bytes,
                  cut ? kCutPlaces : kUtf8Places, Durability::Flushed);
}

std::optional<std::string> ReadEventFileBytes(const std::string& path, IoPlace openPlace,
                                              const EventFilePlaces& places) {
  struct stat info;
  FileDescriptor fd(OpenRegularFile(path, O_RDONLY, 0, &info));
  if (!fd.IsOpen()) {
    if (errno == ENOENT) {
      return std::nullopt;
    }
    ThrowIoError(errno, IoCode::FileNotFound, openPlace);
  }
  RequireWithinFileBound(static_cast<std::int64_t>(info.st_size), BaseNameOf(path));
  const bool sized = info.st_size > 0;
  // One read past the size it had, so that a file that grew meanwhile is read to its end.
  std::string bytes(sized ? static_cast<std::size_t>(info.st_size) + 1 : 64 * 1024, '\0');
  std::size_t got = 0;
  for (;;) {
    const ssize_t n = ReadFully(fd.Get(), bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      ThrowIoError(errno, IoCode::ReadError, places.read);
    }
    got += static_cast<std::size_t>(n);
    if (got < bytes.size()) {
      break;
    }
    bytes.resize(2 * bytes.size());
  }
  bytes.resize(got);
  if (sys::Close(fd.Release()) != 0) {
    ThrowIoError(errno, IoCode::ReadError, places.close);
  }
  return bytes;
}

std::vector<TEventRecord> EventRecordsFromBytes(std::string_view bytes) {
  std::vector<TEventRecord> records(bytes.size() / kEventRecordSize);
  if (!records.empty()) {
    std::memcpy(records.data(), bytes.data(), records.size() * kEventRecordSize);
  }
  return records;
}

std::vector<TEventRecord> ReadEventTemp(std::string_view workDir) {
  constexpr EventFilePlaces kPlaces{io_place::kTempRead, io_place::kTempSize, io_place::kTempClose};
  const std::optional<std::string> bytes =
      ReadEventFileBytes(JoinPath(workDir, kEventTempName), io_place::kTempOpen, kPlaces);
  if (!bytes) {
    throw IoError(IoCode::FileNotFound, io_place::kTempOpen);
  }
  if (bytes->size() % kEventRecordSize != 0) {
    throw IoError(IoCode::ReadError, io_place::kTempRead);  // an incomplete last record
  }
  return EventRecordsFromBytes(*bytes);
}

}  // namespace jb
