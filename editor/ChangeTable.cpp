/*
 * Holds pending edits in an array filled from the front and merges them into raw record bytes.
 * Lookups run backwards, so a later entry hides earlier ones of its key.
 */
#include "editor/ChangeTable.h"

#include <cstddef>

namespace jb {

bool ChangeTable::Append(std::int32_t key, const TEventRecord& record) {
  entries_[Slot(count_ + 1)] = {key, record};
  ++count_;
  return Full();
}

const TChangeEntry* ChangeTable::Newest(std::int32_t key) const {
  for (int number = count_; number >= 1; --number) {
    if (Entry(number).Key == key) {
      return &Entry(number);
    }
  }
  return nullptr;
}

std::string ApplyChanges(std::string bytes, const ChangeTable& table, EditorMode mode,
                         std::optional<std::int32_t> deleted) {
  // With records of 82 bytes, 170 bytes count as 2 records and the last 6 bytes go.
  const auto count = static_cast<std::int64_t>(bytes.size() / kEventRecordSize);
  bytes.resize(static_cast<std::size_t>(count) * kEventRecordSize);
  auto at = [](std::int64_t number) {
    return static_cast<std::size_t>(number - 1) * kEventRecordSize;
  };
  auto isRecord = [count](std::int64_t number) { return number >= 1 && number <= count; };

  if (mode != EditorMode::New) {
    for (int k = 1; k <= table.Count(); ++k) {
      const TChangeEntry& entry = table.Entry(k);
      if (isRecord(entry.Key)) {
        bytes.replace(at(entry.Key), kEventRecordSize, EventRecordBytes(entry.Rec));
      }
    }
  }
  // Removing a record renumbers those behind it, so it has to follow the replacements, whose keys
  // count in the old numbering.
  if (deleted && isRecord(*deleted)) {
    bytes.erase(at(*deleted), kEventRecordSize);
  }
  if (mode == EditorMode::New) {
    // Here k is a key, not a place in the table: entries with keys 1, 2, 1 append the third entry,
    // then the second, and k = 3 finds nothing.
    for (int k = 1; k <= table.Count(); ++k) {
      if (const TChangeEntry* entry = table.Newest(k)) {
        bytes.append(EventRecordBytes(entry->Rec));
      }
    }
  }
  return bytes;
}

}  // namespace jb
