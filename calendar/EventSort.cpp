#include "calendar/EventSort.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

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

// A record's key beside its index, so that the sort moves these rather than 82-byte records. The
// index is 32 bits wide wherever the count allows, which halves the memory the sort touches.
template <typename Index>
struct KeyedIndex {
  std::uint32_t key;
  Index index;
};

// The keys of count records at data with their indices, in sorted order; empty when the records
// are in order already. A stable radix sort, one byte of the key at a time from the last: four
// passes at most over the keys, and none over a byte that all keys share.
template <typename Index>
std::vector<KeyedIndex<Index>> SortedKeys(const char* data, std::size_t count) {
  constexpr int kPasses = 4;
  std::vector<KeyedIndex<Index>> keys(count);
  std::array<std::array<std::size_t, 256>, kPasses> counts{};
  bool sorted = true;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t key = SortKey(data + i * kEventRecordSize);
    keys[i] = {key, static_cast<Index>(i)};
    sorted = sorted && (i == 0 || keys[i - 1].key <= key);
    for (int pass = 0; pass < kPasses; ++pass) {
      ++counts[pass][key >> (8 * pass) & 0xFF];
    }
  }
  if (sorted) {
    return {};
  }
  std::vector<KeyedIndex<Index>> moved(count);
  for (int pass = 0; pass < kPasses; ++pass) {
    const std::array<std::size_t, 256>& digits = counts[pass];
    if (digits[SortKey(data) >> (8 * pass) & 0xFF] == count) {
      continue;  // all keys share this byte: the pass would leave the order as it is
    }
    std::array<std::size_t, 256> next;
    std::size_t start = 0;
    for (std::size_t digit = 0; digit < digits.size(); ++digit) {
      next[digit] = start;
      start += digits[digit];
    }
    for (const KeyedIndex<Index>& key : keys) {
      moved[next[key.key >> (8 * pass) & 0xFF]++] = key;
    }
    keys.swap(moved);
  }
  return keys;
}

// The whole records of records in sorted order, copied.
template <typename Index>
std::string SortedCopy(std::string_view records, std::size_t count) {
  const std::vector<KeyedIndex<Index>> keys = SortedKeys<Index>(records.data(), count);
  if (keys.empty()) {
    return std::string(records.substr(0, count * kEventRecordSize));
  }
  std::string sorted(count * kEventRecordSize, '\0');
  for (std::size_t i = 0; i < count; ++i) {
    std::memcpy(sorted.data() + i * kEventRecordSize,
                records.data() + keys[i].index * kEventRecordSize, kEventRecordSize);
  }
  return sorted;
}

// Asks for the record at index to be fetched into the cache ahead of its move.
void Prefetch(const char* data, std::size_t index) {
  const char* const record = data + index * kEventRecordSize;
  __builtin_prefetch(record);
  __builtin_prefetch(record + kEventRecordSize - 1);
}

// Puts the count records at data in sorted order where they stand, each moved once along the
// cycles of the permutation, through one record of room.
template <typename Index>
void PermuteSorted(char* data, std::size_t count) {
  std::vector<KeyedIndex<Index>> keys = SortedKeys<Index>(data, count);
  if (keys.empty()) {
    return;
  }
  // Each step of a cycle reads the record the previous step named, so the reads would wait for
  // memory one after another; a second walk along the cycle, some steps ahead, fetches them early.
  constexpr int kLookAhead = 12;
  char held[kEventRecordSize];
  for (std::size_t start = 0; start < keys.size(); ++start) {
    if (keys[start].index == start) {
      continue;  // in place, or already moved
    }
    std::memcpy(held, data + start * kEventRecordSize, kEventRecordSize);
    std::size_t ahead = start;
    for (int step = 0; step < kLookAhead; ++step) {
      ahead = keys[ahead].index;
      Prefetch(data, ahead);
    }
    std::size_t to = start;
    for (;;) {
      // Once past the end of the cycle, ahead stays on a record already in place.
      ahead = keys[ahead].index;
      Prefetch(data, ahead);
      const std::size_t from = keys[to].index;
      keys[to].index = static_cast<Index>(to);
      if (from == start) {
        std::memcpy(data + to * kEventRecordSize, held, kEventRecordSize);
        break;
      }
      std::memcpy(data + to * kEventRecordSize, data + from * kEventRecordSize, kEventRecordSize);
      to = from;
    }
  }
}

bool FitsNarrowIndex(std::size_t count) {
  return count <= std::numeric_limits<std::uint32_t>::max();
}

void SortInPlace(char* data, std::size_t count) {
  if (FitsNarrowIndex(count)) {
    PermuteSorted<std::uint32_t>(data, count);
  } else {
    PermuteSorted<std::size_t>(data, count);
  }
}

}  // namespace

void SortEventRecords(std::vector<TEventRecord>& records) {
  SortInPlace(reinterpret_cast<char*>(records.data()), records.size());
}

std::string SortedEventBytes(std::string_view records) {
  const std::size_t count = records.size() / kEventRecordSize;
  return FitsNarrowIndex(count) ? SortedCopy<std::uint32_t>(records, count)
                                : SortedCopy<std::size_t>(records, count);
}

void SortEventBytesInPlace(std::string& records) {
  const std::size_t count = records.size() / kEventRecordSize;
  records.resize(count * kEventRecordSize);
  SortInPlace(records.data(), count);
}

void StoreSortedEventBytes(std::string_view workDir, std::string_view records) {
  const std::string sorted = SortedEventBytes(records);
  ReplaceEventTemp(workDir, sorted);
  ReplaceEventFile(workDir, sorted);
}

void StoreSortedEventBuffer(std::string_view workDir, std::string& records) {
  SortEventBytesInPlace(records);
  ReplaceEventTemp(workDir, records);
  ReplaceEventFile(workDir, records);
}

void StoreSortedEvents(std::string_view workDir, std::vector<TEventRecord> records) {
  SortEventRecords(records);
  const std::string_view bytes(reinterpret_cast<const char*>(records.data()),
                               records.size() * kEventRecordSize);
  ReplaceEventTemp(workDir, bytes);
  ReplaceEventFile(workDir, bytes);
}

void SortEventFile(std::string_view workDir) {
  StoreSortedEvents(workDir, ReadEventTemp(workDir));
}

}  // namespace jb
