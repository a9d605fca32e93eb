#include "shell/TOptionsRecord.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/IoError.h"
#include "base/Paths.h"

namespace jb {

namespace {

void PutField(OptionsBytes& bytes, std::size_t at, std::int16_t value) {
  const auto bits = static_cast<std::uint16_t>(value);
  bytes[at] = static_cast<std::uint8_t>(bits & 0xFF);
  bytes[at + 1] = static_cast<std::uint8_t>(bits >> 8);
}

std::int16_t GetField(const OptionsBytes& bytes, std::size_t at) {
  return static_cast<std::int16_t>(
      static_cast<std::uint16_t>(bytes[at] | static_cast<unsigned>(bytes[at + 1]) << 8));
}

// Reads up to bytes.size() bytes; the count read, or -1 on a read error.
long ReadFully(int fd, OptionsBytes& bytes) {
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return -1;
    if (n == 0)
      break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<long>(got);
}

bool WriteFully(int fd, const OptionsBytes& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n == 0)
      errno = ENOSPC;  // a write that makes no progress means the disk is full
    if (n <= 0)
      return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

OptionsBytes OptionsRecordBytes(const TOptionsRecord& record) {
  OptionsBytes bytes{};
  PutField(bytes, 0, record.AlarmDays);
  PutField(bytes, 2, record.X);
  PutField(bytes, 4, record.Y);
  PutField(bytes, 6, record.W);
  PutField(bytes, 8, record.H);
  return bytes;
}

TOptionsRecord OptionsRecordFromBytes(const OptionsBytes& bytes) {
  return {GetField(bytes, 0), GetField(bytes, 2), GetField(bytes, 4), GetField(bytes, 6),
          GetField(bytes, 8)};
}

std::optional<TOptionsRecord> ReadOptionsFile(std::string_view workDir) {
  const std::string path = JoinPath(workDir, kOptionsFileName);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return std::nullopt;
  OptionsBytes bytes{};
  const long got = ReadFully(fd, bytes);
  ::close(fd);  // a read-only descriptor loses nothing when its close fails
  if (got != static_cast<long>(kOptionsRecordSize))
    return std::nullopt;
  return OptionsRecordFromBytes(bytes);
}

void WriteOptionsFile(std::string_view workDir, const TOptionsRecord& record) {
  const std::string path = JoinPath(workDir, kOptionsFileName);
  const std::string scratch = JoinPath(workDir, kOptionsTempName);
  // Replacing by rename needs no write permission on the file itself; an OPTIONS.DAT the user
  // has made read-only keeps its values, as a file that cannot be created does.
  if (::access(path.c_str(), W_OK) != 0 && errno != ENOENT)
    return;
  int fd = ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0)
    return;  // not creatable: the options stay in memory only

  // The old OPTIONS.DAT is untouched until the rename, so a failure only drops the scratch file.
  auto fail = [&](int err, IoPlace place) {
    if (fd >= 0)
      ::close(fd);
    ::unlink(scratch.c_str());
    ThrowIoError(err, IoCode::WriteError, place);
  };
  if (!WriteFully(fd, OptionsRecordBytes(record)))
    fail(errno, io_place::kOptionsWrite);
  if (::fsync(fd) != 0)
    fail(errno, io_place::kOptionsFlush);
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0)
    fail(errno, io_place::kOptionsClose);
  if (std::rename(scratch.c_str(), path.c_str()) != 0)
    fail(errno, io_place::kOptionsReplace);
}

}  // namespace jb
