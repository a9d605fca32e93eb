#pragma once
// One line of EREIGNIS.DAT in its regular form: 80 characters in fixed columns and CR LF.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace jb {

inline constexpr std::size_t kEventLineWidth = 80;   // columns 1 to 80
inline constexpr std::size_t kEventRecordSize = 82;  // with CR LF

struct TEventRecord {
  std::array<char, 2> MonthDigits;
  char Gap1;
  std::array<char, 2> DayDigits;
  char Gap2;
  std::array<char, 4> YearDigits;
  char Gap3;
  std::array<char, 32> Occasion;
  char Gap4;
  std::array<char, 36> Name;
  std::array<char, 2> LineEnd;
};
static_assert(sizeof(TEventRecord) == kEventRecordSize);

// A record of blanks with CR LF.
TEventRecord BlankEventRecord();

// The record over the first 82 bytes of bytes (which must hold at least 82).
TEventRecord EventRecordFromBytes(std::string_view bytes);
std::string_view EventRecordBytes(const TEventRecord& record);

}  // namespace jb
