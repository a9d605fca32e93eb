#include "exchange/EventList.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "base/FileBound.h"
#include "base/FileDescriptor.h"
#include "base/FileIo.h"
#include "base/IoError.h"
#include "base/Paths.h"
#include "base/ReadOnlyFile.h"
#include "base/SysCalls.h"
#include "calendar/EventNormalize.h"
#include "calendar/EventRecord.h"
#include "calendar/EventStore.h"

namespace jb {

namespace {

// Whole records, so that every piece of a regular file is regular on its own.
constexpr std::size_t kChunkRecords = 800;

// EREIGNIS.DAT opened for reading; not open where it does not exist. info receives its status as
// the open found it.
FileDescriptor OpenEventFile(std::string_view workDir, struct stat& info) {
  FileDescriptor fd(OpenRegularFile(JoinPath(workDir, kEventFileName), O_RDONLY, 0, &info));
  if (!fd.IsOpen()) {
    if (errno != ENOENT) {
      ThrowIoError(errno, IoCode::FileNotFound, io_place::kEventOpen);
    }
    return fd;
  }
  RequireWithinFileBound(static_cast<std::int64_t>(info.st_size), kEventFileName);
  return fd;
}

void CloseEventFile(FileDescriptor& fd) {
  if (sys::Close(fd.Release()) != 0) {
    ThrowIoError(errno, IoCode::ReadError, io_place::kEventClose);
  }
}

// Reads up to size bytes at offset into out; the number read.
std::size_t ReadAt(FileDescriptor& fd, char* out, std::size_t size, off_t offset) {
  const ssize_t n = ReadFully(fd.Get(), out, size, offset);
  if (n < 0) {
    ThrowIoError(errno, IoCode::ReadError, io_place::kEventRead);
  }
  return static_cast<std::size_t>(n);
}

// The rest of the file from offset on, appended to bytes: to its end, not to the size it had,
// since it may grow meanwhile.
void ReadToEnd(FileDescriptor& fd, off_t offset, std::size_t sizeHint, std::string& bytes) {
  for (std::size_t want = sizeHint + 1;; want = std::max<std::size_t>(64 * 1024, bytes.size())) {
    const std::size_t done = bytes.size();
    bytes.resize(done + want);
    const std::size_t got = ReadAt(fd, bytes.data() + done, want, offset);
    bytes.resize(done + got);
    offset += static_cast<off_t>(got);
    if (got < want) {
      return;
    }
  }
}

std::string RegularRecords(std::string bytes) {
  return IsRegularEventBytes(bytes) ? std::move(bytes)
                                    : EventRecordsBytes(NormalizeEventBytes(bytes));
}

}  // namespace

std::string ReadEventList(std::string_view workDir, std::size_t spareRecords) {
  const std::size_t spare = spareRecords * kEventRecordSize;
  std::string bytes;
  struct stat info;
  FileDescriptor fd = OpenEventFile(workDir, info);
  if (!fd.IsOpen()) {
    bytes.reserve(spare);
    return bytes;
  }
  const std::size_t size = info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0;
  // Read straight into a buffer with room for what will be appended, so that it is never copied.
  bytes.reserve(size + 1 + spare);
  ReadToEnd(fd, 0, size, bytes);
  CloseEventFile(fd);
  if (IsRegularEventBytes(bytes)) {
    return bytes;
  }
  std::string records = EventRecordsBytes(NormalizeEventBytes(bytes));
  records.reserve(records.size() + spare);
  return records;
}

FileDescriptor OpenEventList(std::string_view workDir) {
  struct stat info;
  return OpenEventFile(workDir, info);
}

void VisitEventList(FileDescriptor fd, const std::function<void(std::string_view records)>& visit,
                    const std::function<void()>& restart) {
  if (!fd.IsOpen()) {
    return;
  }
  std::string chunk(kChunkRecords * kEventRecordSize, '\0');
  off_t length = 0;
  bool regular = true;
  for (;;) {
    const std::size_t got = ReadAt(fd, chunk.data(), chunk.size(), length);
    const std::string_view piece = std::string_view(chunk).substr(0, got);
    if (!IsRegularEventBytes(piece)) {
      regular = false;
      break;
    }
    if (restart && got > 0) {
      visit(piece);  // handed on at once: undone through restart should a later piece be irregular
    }
    length += static_cast<off_t>(got);
    if (got < chunk.size()) {
      break;
    }
  }
  if (!regular) {
    std::string bytes;
    ReadToEnd(fd, 0, static_cast<std::size_t>(length) + chunk.size(), bytes);
    CloseEventFile(fd);
    if (restart && length > 0) {
      restart();
    }
    visit(RegularRecords(std::move(bytes)));
    return;
  }
  if (restart) {
    CloseEventFile(fd);
    return;
  }
  // Only the records seen to be regular, even where the file changed meanwhile.
  for (off_t at = 0; at < length;) {
    const std::size_t want = std::min(chunk.size(), static_cast<std::size_t>(length - at));
    std::size_t got = ReadAt(fd, chunk.data(), want, at);
    got -= got % kEventRecordSize;
    if (got == 0) {
      break;
    }
    visit(std::string_view(chunk).substr(0, got));
    at += static_cast<off_t>(got);
  }
  CloseEventFile(fd);
}

}  // namespace jb
