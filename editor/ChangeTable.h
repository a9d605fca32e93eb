#pragma once
// The event editor's pending changes, and what the commit makes of them: the records of
// EREIGNIS.DAT with the changes applied, before the sort.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "calendar/EventRecord.h"
#include "editor/EditorMode.h"

namespace jb {

// A pending change: the record number it belongs to (in ModeNew, the number of the new event) and
// the record as checked.
struct TChangeEntry {
  std::int32_t Key = 0;
  TEventRecord Rec{};
};

// The entries in the order they were made; a key may have several, the last one its newest.
class ChangeTable {
 public:
  static constexpr int kCapacity = 100;

  // Appends an entry; true when the table is now full. The table must not be full already.
  bool Append(std::int32_t key, const TEventRecord& record);
  void Clear() { count_ = 0; }

  int Count() const { return count_; }
  bool Full() const { return count_ == kCapacity; }
  const TChangeEntry& Entry(int number) const { return entries_[Slot(number)]; }  // 1-based
  // The newest entry with key; nullptr without one.
  const TChangeEntry* Newest(std::int32_t key) const;

 private:
  static std::size_t Slot(int number) { return static_cast<std::size_t>(number - 1); }

  std::array<TChangeEntry, kCapacity> entries_{};
  int count_ = 0;
};

// The content the commit of mode sorts and stores, from bytes, the content of EREIGNIS.DAT: its
// whole records (a trailing part shorter than a record is dropped), then
//   - outside ModeNew, each entry whose key is one of their numbers replaces that record, in the
//     order of the table, so that the newest entry of a key wins;
//   - deleted, where it is one of their numbers (1-based), is removed after that;
//   - in ModeNew, each new event 1 to table.Count() that has an entry is appended once, in its
//     newest version, in the order of its number.
std::string ApplyChanges(std::string bytes, const ChangeTable& table, EditorMode mode,
                         std::optional<std::int32_t> deleted);

}  // namespace jb
