#include "calendar/EventSort.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "calendar/EventStore.h"

namespace jb {

namespace {

std::uint32_t Byte(char c) {
  return static_cast<unsigned char>(c);
}

// Month digits (columns 1-2), then day digits (columns 4-5), as one number that compares like
// the four unsigned bytes.
std::uint32_t SortKey(const char* record) {
  return Byte(record[0]) << 24 | Byte(record[1]) << 16 | Byte(record[3]) << 8 | Byte(record[4]);
}

// The indices of count records at data in sorted order; empty when they are in order already.
// The keys are sorted beside the indices rather than moving 82-byte records in every step.
std::vector<std::size_t> SortedOrder(const char* data, std::size_t count) {
  std::vector<std::pair<std::uint32_t, std::size_t>> keys;
  keys.reserve(count);
  bool sorted = true;
  for (std::size_t i = 0; i < count; ++i) {
    keys.emplace_back(SortKey(data + i * kEventRecordSize), i);
    sorted = sorted && (i == 0 || keys[i - 1].first <= keys[i].first);
  }
  if (sorted) {
    return {};
  }
  std::stable_sort(keys.begin(), keys.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::size_t> order;
  order.reserve(count);
  for (const auto& key : keys) {
    order.push_back(key.second);
  }
  return order;
}

}  // namespace

void SortEventRecords(std::vector<TEventRecord>& records) {
  const std::vector<std::size_t> order =
      SortedOrder(reinterpret_cast<const char*>(records.data()), records.size());
  if (order.empty()) {
    return;
  }
  std::vector<TEventRecord> ordered;
  ordered.reserve(records.size());
  for (std::size_t index : order) {
    ordered.push_back(records[index]);
  }
  records = std::move(ordered);
}

std::string SortedEventBytes(std::string_view records) {
  const std::size_t count = records.size() / kEventRecordSize;
  const std::vector<std::size_t> order = SortedOrder(records.data(), count);
  if (order.empty()) {
    return std::string(records.substr(0, count * kEventRecordSize));
  }
  std::string sorted(count * kEventRecordSize, '\0');
  for (std::size_t i = 0; i < count; ++i) {
    std::memcpy(sorted.data() + i * kEventRecordSize, records.data() + order[i] * kEventRecordSize,
                kEventRecordSize);
  }
  return sorted;
}

void StoreSortedEventBytes(std::string_view workDir, std::string_view records) {
  const std::string sorted = SortedEventBytes(records);
  ReplaceEventFile(workDir, sorted);
  ReplaceEventTemp(workDir, sorted);
}

void StoreSortedEvents(std::string_view workDir, std::vector<TEventRecord> records) {
  StoreSortedEventBytes(workDir, EventRecordsBytes(records));
}

void SortEventFile(std::string_view workDir) {
  StoreSortedEvents(workDir, ReadEventTemp(workDir));
}

}  // namespace jb
