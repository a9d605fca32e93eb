#pragma once
// OPTIONS.DAT: one 10-byte record, five 16-bit signed integers, least significant byte first, no
// header. AlarmDays and the main window's outer frame (X, Y, W, H) survive from run to run in it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace jb {

inline constexpr std::size_t kOptionsRecordSize = 10;

struct TOptionsRecord {
  std::int16_t AlarmDays = 2;
  std::int16_t X = 1;
  std::int16_t Y = 1;
  std::int16_t W = 400;
  std::int16_t H = 200;

  friend bool operator==(const TOptionsRecord&, const TOptionsRecord&) = default;
};

using OptionsBytes = std::array<std::uint8_t, kOptionsRecordSize>;

OptionsBytes OptionsRecordBytes(const TOptionsRecord& record);
TOptionsRecord OptionsRecordFromBytes(const OptionsBytes& bytes);

// The record of workDir's OPTIONS.DAT, or nothing when the file is missing, is no regular file,
// cannot be read or is shorter than one record: such a file is replaced at the next save, since
// refusing it would keep the program from starting at all. Bytes after the first record are
// ignored.
std::optional<TOptionsRecord> ReadOptionsFile(std::string_view workDir);

// Replaces workDir's OPTIONS.DAT with record, whole: a scratch file beside it is written, flushed
// to disk and renamed over the old file (ReplaceFileWhole); a failure after its creation throws
// IoError and leaves the old file as it was. Nothing is written and nothing is reported when the
// file is read-only (its owner may not write it; this holds for root too), is no regular file (a
// directory, a FIFO, a device), or cannot be created. Where only the scratch file cannot be
// created, in a directory this user may not write, an existing OPTIONS.DAT is written over where
// it stands; a failure there throws IoError and may leave neither the old record nor the new.
void WriteOptionsFile(std::string_view workDir, const TOptionsRecord& record);

}  // namespace jb
