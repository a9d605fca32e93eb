/*
 * Converts between raw bytes and records laid over blanks.
 */
#include "calendar/EventRecord.h"

#include <algorithm>
#include <cstring>

namespace jb {

TEventRecord BlankEventRecord() {
  TEventRecord record;
  std::memset(&record, ' ', sizeof record);
  record.LineEnd = {'\r', '\n'};
  return record;
}

TEventRecord EventRecordFromBytes(std::string_view bytes) {
  TEventRecord record = BlankEventRecord();
  // Ten bytes leave columns 11 to 80 blank and CR LF intact.
  std::memcpy(&record, bytes.data(), std::min(bytes.size(), kEventRecordSize));
  return record;
}

// The view is valid only while record lives.
std::string_view EventRecordBytes(const TEventRecord& record) {
  return {reinterpret_cast<const char*>(&record), kEventRecordSize};
}

}  // namespace jb
