#pragma once
// Records of EREIGNIS.DAT for tests: made from their fields, and read back as the file's bytes.

#include <string>
#include <string_view>

#include "calendar/EventRecord.h"
#include "tests/fakes/EventLine.h"

namespace jb::test {

// The record of EventLine(month, day, year, occasion, name).
inline TEventRecord Record(std::string_view month, std::string_view day, std::string_view year,
                           std::string_view occasion, std::string_view name) {
  return EventRecordFromBytes(EventLine(month, day, year, occasion, name));
}

// The 82 bytes the file holds for record.
inline std::string Bytes(const TEventRecord& record) {
  return std::string(EventRecordBytes(record));
}

}  // namespace jb::test
