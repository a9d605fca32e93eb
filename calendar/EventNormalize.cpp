#include "calendar/EventNormalize.h"

#include <algorithm>
#include <cstring>

namespace jb {

TEventRecord EventRecordFromLine(std::string_view line) {
  TEventRecord record = BlankEventRecord();
  std::memcpy(&record, line.data(), std::min(line.size(), kEventLineWidth));
  return record;
}

std::vector<TEventRecord> NormalizeEventLines(TextLineReader& reader) {
  std::vector<TEventRecord> records;
  char line[kEventLineWidth];
  while (!reader.AtEnd()) {
    const std::size_t length = reader.ReadLine(line, sizeof line);
    records.push_back(EventRecordFromLine({line, length}));
  }
  return records;
}

std::vector<TEventRecord> NormalizeEventBytes(std::string_view bytes) {
  // Nothing of a reader over bytes names a file in a fatal stop: it cannot fail.
  TextLineReader reader(IoPlace{}, IoPlace{});
  reader.OpenBytes(bytes);
  return NormalizeEventLines(reader);
}

}  // namespace jb
