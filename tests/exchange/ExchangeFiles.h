#pragma once
// Records and files for the exchange tests, built from their fields.

#include <string>
#include <string_view>
#include <vector>

#include "calendar/EventRecord.h"
#include "tests/fakes/EventLine.h"

namespace jb::test {

// One record of EREIGNIS.DAT in its regular form, 82 bytes: month and day columns as given, the
// year in four columns, the event text in 32 and the name in 36, blanks between, CR LF.
inline std::string RecordText(std::string_view month, std::string_view day, std::string_view year,
                              std::string_view occasion, std::string_view name) {
  return EventLine(month, day, year, occasion, name);
}

inline TEventRecord Record(std::string_view month, std::string_view day, std::string_view year,
                           std::string_view occasion, std::string_view name) {
  return EventRecordFromBytes(RecordText(month, day, year, occasion, name));
}

inline std::string Bytes(const TEventRecord& record) {
  return std::string(EventRecordBytes(record));
}

inline std::string Joined(const std::vector<std::string>& parts) {
  std::string all;
  for (const std::string& part : parts) {
    all += part;
  }
  return all;
}

}  // namespace jb::test
