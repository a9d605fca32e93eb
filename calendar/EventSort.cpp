#include "calendar/EventSort.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "calendar/EventStore.h"

namespace jb {

namespace {

std::uint32_t Byte(char c) {
  return static_cast<unsigned char>(c);
}

// Month digits, then day digits, as one number that compares like the four unsigned bytes.
std::uint32_t SortKey(const TEventRecord& record) {
  return Byte(record.MonthDigits[0]) << 24 | Byte(record.MonthDigits[1]) << 16 |
         Byte(record.DayDigits[0]) << 8 | Byte(record.DayDigits[1]);
}

}  // namespace

void SortEventRecords(std::vector<TEventRecord>& records) {
  // The keys are sorted beside the indices rather than moving 82-byte records in every step.
  std::vector<std::pair<std::uint32_t, std::size_t>> keys;
  keys.reserve(records.size());
  bool sorted = true;
  for (std::size_t i = 0; i < records.size(); ++i) {
    keys.emplace_back(SortKey(records[i]), i);
    sorted = sorted && (i == 0 || keys[i - 1].first <= keys[i].first);
  }
  if (sorted) {
    return;
  }
  std::stable_sort(keys.begin(), keys.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<TEventRecord> ordered;
  ordered.reserve(records.size());
  for (const auto& key : keys) {
    ordered.push_back(records[key.second]);
  }
  records = std::move(ordered);
}

void StoreSortedEvents(std::string_view workDir, std::vector<TEventRecord> records) {
  SortEventRecords(records);
  const std::string bytes = EventRecordsBytes(records);
  ReplaceEventFile(workDir, bytes);
  ReplaceEventTemp(workDir, bytes);
}

void SortEventFile(std::string_view workDir) {
  StoreSortedEvents(workDir, ReadEventTemp(workDir));
}

}  // namespace jb
