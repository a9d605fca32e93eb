#pragma once
// EREIGNIS.DAT (and EREIGNIS.TMP) read as 82-byte records, the way the editor, the import, the
// export and the print read it. The count is the file size divided by 82, rounded down; reading
// a trailing part shorter than a record is a read error.

#include <cstdint>
#include <string>

#include "base/FileDescriptor.h"
#include "base/IoError.h"
#include "calendar/EventRecord.h"

namespace jb {

// True when columns 1 to 80 hold no CR or LF and the record ends in CR LF.
bool IsRegularEventRecord(const TEventRecord& record);

// The places that name a record file's operations in a fatal stop.
struct EventFilePlaces {
  IoPlace read = io_place::kEventRead;
  IoPlace size = io_place::kEventSize;
  IoPlace close = io_place::kEventClose;
};

class EventFile {
 public:
  using Places = EventFilePlaces;

  explicit EventFile(Places places = {});
  ~EventFile();
  EventFile(const EventFile&) = delete;
  EventFile& operator=(const EventFile&) = delete;

  // Opens path for reading at its first record; false (with errno set) when it cannot be opened.
  // A directory cannot.
  bool Open(const std::string& path);
  // Open, and a fatal IoError at openPlace when the file cannot be opened.
  void OpenOrThrow(const std::string& path, IoPlace openPlace);
  bool IsOpen() const;

  // Number of whole records. Throws IoError.
  std::int64_t RecordCount();
  // True when no byte follows the read position. Throws IoError.
  bool AtEnd();
  // Reads the record at the read position and moves past it. Throws IoError (ReadError when
  // fewer than 82 bytes are left).
  TEventRecord ReadNext();
  // Moves the read position to record index (0 = first).
  void Seek(std::int64_t index);
  // Reads record index (0 = first) and leaves the read position after it. Throws IoError.
  TEventRecord ReadRecord(std::int64_t index);
  // Whether the whole file is in the regular form: a size that is a multiple of 82 and every
  // record regular. Streams the file; the read position is unchanged. Throws IoError.
  bool IsRegularForm();
  // Throws IoError when closing fails.
  void Close();

 private:
  void RequireOpen(IoPlace place) const;
  std::int64_t FileSize();
  // Reads up to size bytes at offset; returns the number read (less only at the end of file).
  std::size_t ReadAt(std::int64_t offset, char* out, std::size_t size);

  Places places_;
  FileDescriptor fd_;
  std::int64_t position_ = 0;  // in bytes
};

}  // namespace jb
