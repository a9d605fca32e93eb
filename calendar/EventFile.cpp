/*
 * Reads a file of fixed-size records through one descriptor and a byte position. Open sets the
 * position to 0, Seek moves it and ReadNext advances it by one record. Reads pass their offset to
 * ReadAt, so IsRegularForm can stream the file without touching the position. Once Open has been
 * tried, operations on a file that is not open throw an IoError with the matching entry of
 * places_.
 */
#include "calendar/EventFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "base/FileIo.h"
#include "base/ReadOnlyFile.h"
#include "base/SysCalls.h"
#include "calendar/EventNormalize.h"

namespace jb {

namespace {

constexpr auto kRecordSize = static_cast<std::int64_t>(kEventRecordSize);

}  // namespace

bool IsRegularEventRecord(const TEventRecord& record) {
  return IsRegularEventBytes(EventRecordBytes(record));
}

EventFile::EventFile(Places places) : places_(places) {}

EventFile::~EventFile() = default;

bool EventFile::Open(const std::string& path) {
  fd_.Reset(OpenReadOnlyFile(path));
  if (!fd_.IsOpen()) {
    return false;
  }
  position_ = 0;
  return true;
}

void EventFile::OpenOrThrow(const std::string& path, IoPlace openPlace) {
  if (!Open(path)) {
    ThrowIoError(errno, IoCode::FileNotFound, openPlace);
  }
}

bool EventFile::IsOpen() const {
  return fd_.IsOpen();
}

void EventFile::RequireOpen(IoPlace place) const {
  if (!fd_.IsOpen()) {
    throw IoError(IoCode::FileNotOpen, place);
  }
}

std::int64_t EventFile::FileSize() {
  RequireOpen(places_.size);
  struct stat info;
  if (::fstat(fd_.Get(), &info) != 0) {
    ThrowIoError(errno, IoCode::ReadError, places_.size);
  }
  return static_cast<std::int64_t>(info.st_size);
}

std::size_t EventFile::ReadAt(std::int64_t offset, char* out, std::size_t size) {
  RequireOpen(places_.read);
  const ssize_t n = ReadFully(fd_.Get(), out, size, static_cast<off_t>(offset));
  if (n < 0) {
    ThrowIoError(errno, IoCode::ReadError, places_.read);
  }
  return static_cast<std::size_t>(n);
}

std::int64_t EventFile::RecordCount() {
  return FileSize() / kRecordSize;
}

// In a file of 200 bytes RecordCount gives 2, yet at position 164 this is still false: ReadNext
// then gets 36 bytes and throws. A loop on AtEnd meets the trailing part that a loop on the count
// passes over.
bool EventFile::AtEnd() {
  return position_ >= FileSize();
}

TEventRecord EventFile::ReadNext() {
  char bytes[kEventRecordSize];
  if (ReadAt(position_, bytes, sizeof bytes) != sizeof bytes) {
    throw IoError(IoCode::ReadError, places_.read);
  }
  // Reached only after a full read, so a failed one leaves the position where it was.
  position_ += kRecordSize;
  return EventRecordFromBytes({bytes, sizeof bytes});
}

void EventFile::Seek(std::int64_t index) {
  RequireOpen(places_.read);
  // A negative index goes to the first record; one past the end shows only at the next read.
  position_ = std::max<std::int64_t>(index, 0) * kRecordSize;
}

TEventRecord EventFile::ReadRecord(std::int64_t index) {
  Seek(index);
  return ReadNext();
}

bool EventFile::IsRegularForm() {
  const std::int64_t size = FileSize();
  if (size % kRecordSize != 0) {
    return false;
  }
  // Whole records at a time, so that memory does not grow with the file.
  constexpr std::size_t kChunkRecords = 512;
  // 1000 records, 82000 bytes, are read as 41984 bytes and then 40016.
  std::vector<char> chunk(kChunkRecords * kEventRecordSize);
  for (std::int64_t offset = 0; offset < size;) {
    const std::size_t got = ReadAt(offset, chunk.data(), chunk.size());
    if (got == 0 || got % kEventRecordSize != 0) {
      return false;  // the file changed under us; it is not in a form to rely on
    }
    if (!IsRegularEventBytes({chunk.data(), got})) {
      return false;
    }
    offset += static_cast<std::int64_t>(got);
  }
  return true;
}

void EventFile::Close() {
  RequireOpen(places_.close);
  // Released first, so that fd_ no longer owns the number if closing fails.
  if (sys::Close(fd_.Release()) != 0) {
    ThrowIoError(errno, IoCode::ReadError, places_.close);
  }
}

}  // namespace jb
