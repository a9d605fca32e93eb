/*
 * Turns text lines into fixed-size records and checks bytes for that form. NormalizeEventBytes
 * pads each line through EventRecordFromLine; NormalizeDropsCharacters tells beforehand whether
 * text would be lost. IsRegularEventBytes tells whether the bytes are whole records already.
 */
#include "calendar/EventNormalize.h"

#include <algorithm>
#include <cstring>

#include "base/TextLineReader.h"

namespace jb {

TEventRecord EventRecordFromLine(std::string_view line) {
  TEventRecord record = BlankEventRecord();
  // The blank record shows behind a short line, and the limit keeps a long one off the record's
  // last two bytes.
  std::memcpy(&record, line.data(), std::min(line.size(), kEventLineWidth));
  return record;
}

std::vector<TEventRecord> NormalizeEventBytes(std::string_view bytes) {
  // A reader over bytes cannot fail, so no place of it is ever shown.
  TextLineReader reader(IoPlace{}, IoPlace{});
  reader.OpenBytes(bytes);
  std::vector<TEventRecord> records;
  char line[kEventLineWidth];
  while (!reader.AtEnd()) {
    const std::size_t length = reader.ReadLine(line, sizeof line);
    records.push_back(EventRecordFromLine({line, length}));
  }
  return records;
}

bool NormalizeDropsCharacters(std::string_view bytes) {
  bool longLine = false;
  const std::size_t end = SplitTextLines(bytes, [&longLine](std::string_view line) {
    longLine = longLine || line.size() > kEventLineWidth;
  });
  // One byte at end is no loss; a second behind it makes the answer true.
  return longLine || end + 1 < bytes.size();
}

// Empty input passes: 0 is a multiple of the size and the loop never runs.
bool IsRegularEventBytes(std::string_view bytes) {
  if (bytes.size() % kEventRecordSize != 0) {
    return false;
  }
  for (std::size_t at = 0; at < bytes.size(); at += kEventRecordSize) {
    const char* record = bytes.data() + at;
    if (std::memchr(record, '\r', kEventLineWidth) != nullptr ||
        std::memchr(record, '\n', kEventLineWidth) != nullptr || record[kEventLineWidth] != '\r' ||
        record[kEventLineWidth + 1] != '\n') {
      return false;
    }
  }
  return true;
}

}  // namespace jb
