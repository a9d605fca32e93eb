#include "options/TOptionsRecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/FileDescriptor.h"
#include "base/FileIo.h"
#include "base/FileReplace.h"
#include "base/IoError.h"
#include "base/Paths.h"
#include "base/ReadOnlyFile.h"
#include "base/SysCalls.h"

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

// The places of OPTIONS.DAT when it is replaced whole.
constexpr ReplacePlaces kOptionsReplacePlaces{io_place::kOptionsCreate, io_place::kOptionsWrite,
                                              io_place::kOptionsMode,   io_place::kOptionsFlush,
                                              io_place::kOptionsClose,  io_place::kOptionsReplace};

// Whether the user has made the file read-only: the owner's write bit, which holds for root as
// well (root may write any file, so asking the kernel would always say yes), or a file of
// someone else's that this user may not write.
bool IsReadOnly(const struct stat& info, const std::string& path) {
  return (info.st_mode & S_IWUSR) == 0 || ::access(path.c_str(), W_OK) != 0;
}

// Writes bytes over the file at path where it stands, for a directory in which no scratch file
// can be created. Unlike the replace, a failure half-way may leave neither the old record nor the
// new one.
void RewriteInPlace(const std::string& path, std::string_view bytes) {
  FileDescriptor fd(OpenRegularFile(path, O_WRONLY));
  if (!fd.IsOpen()) {
    ThrowIoError(errno, IoCode::WriteError, io_place::kOptionsOpen);
  }
  if (!WriteFully(fd.Get(), bytes.data(), bytes.size())) {
    ThrowIoError(errno, IoCode::WriteError, io_place::kOptionsWrite);
  }
  if (sys::Ftruncate(fd.Get(), static_cast<off_t>(bytes.size())) != 0) {
    ThrowIoError(errno, IoCode::WriteError, io_place::kOptionsTruncate);
  }
  if (sys::Fsync(fd.Get()) != 0) {
    ThrowIoError(errno, IoCode::WriteError, io_place::kOptionsFlush);
  }
  if (sys::Close(fd.Release()) != 0) {
    ThrowIoError(errno, IoCode::WriteError, io_place::kOptionsClose);
  }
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
  const FileDescriptor fd(OpenReadOnlyFile(JoinPath(workDir, kOptionsFileName)));
  if (!fd.IsOpen())
    return std::nullopt;
  OptionsBytes bytes{};
  const ssize_t got = ReadFully(fd.Get(), reinterpret_cast<char*>(bytes.data()), bytes.size());
  // A read-only descriptor loses nothing when its close fails.
  if (got != static_cast<ssize_t>(kOptionsRecordSize))
    return std::nullopt;
  return OptionsRecordFromBytes(bytes);
}

void WriteOptionsFile(std::string_view workDir, const TOptionsRecord& record) {
  const std::string path = JoinPath(workDir, kOptionsFileName);
  const OptionsBytes encoded = OptionsRecordBytes(record);
  const std::string_view bytes(reinterpret_cast<const char*>(encoded.data()), encoded.size());
  // The file a link leads to is the one replaced.
  const std::string target = ResolveLinks(path);
  struct stat info;
  const bool exists = ::stat(target.c_str(), &info) == 0;
  // A directory, a FIFO or a device in its place is a file that cannot be created; a file the
  // user has made read-only keeps its values.
  if (exists && (!S_ISREG(info.st_mode) || IsReadOnly(info, target)))
    return;
  try {
    ReplaceFileWhole(path, bytes, kOptionsReplacePlaces);
  } catch (const IoError& error) {
    if (error.Place() != io_place::kOptionsCreate)
      throw;
    // No scratch file in the directory: an existing file is written where it stands, else the
    // options stay in memory only.
    if (exists)
      RewriteInPlace(target, bytes);
  }
}

}  // namespace jb
