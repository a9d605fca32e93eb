// ReadOptionsFile on an OPTIONS.DAT of any length and content: shorter than one record gives
// nothing, anything longer its first ten bytes as five 16-bit numbers, least significant byte
// first.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "options/TOptionsRecord.h"

namespace {

// Checks no bounds, so at + 1 must lie inside bytes. The sum is made unsigned and then taken as
// signed: the bytes FE FF give 255 * 256 + 254 = 65534, which becomes -2.
std::int16_t Field(std::string_view bytes, std::size_t at) {
  // Without the cast, a byte from 0x80 up would be negative where char is signed, and would spoil
  // the sum.
  const auto low = static_cast<unsigned char>(bytes[at]);
  const auto high = static_cast<unsigned char>(bytes[at + 1]);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(high * 256 + low));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using jb::fuzz::Require;
  const std::string_view bytes = data == nullptr
                                     ? std::string_view()
                                     : std::string_view(reinterpret_cast<const char*>(data), size);
  const auto& dir = jb::fuzz::ProcessDir();
  dir.Write("OPTIONS.DAT", bytes);

  const std::optional<jb::TOptionsRecord> record = jb::ReadOptionsFile(dir.Path());
  // Returning here also protects the Field calls below, the last of which reads bytes 8 and 9.
  if (bytes.size() < jb::kOptionsRecordSize) {
    Require(!record, "a short OPTIONS.DAT gives no record");
    return 0;
  }
  Require(record.has_value(), "a whole record is read");
  const jb::TOptionsRecord expected{Field(bytes, 0), Field(bytes, 2), Field(bytes, 4),
                                    Field(bytes, 6), Field(bytes, 8)};
  Require(*record == expected, "the first ten bytes, least significant byte first");
  // The way back, compared with the front of the input only: bytes after the record reach no
  // field, so encoding cannot restore them.
  const jb::OptionsBytes encoded = jb::OptionsRecordBytes(*record);
  Require(std::string_view(reinterpret_cast<const char*>(encoded.data()), encoded.size()) ==
              bytes.substr(0, jb::kOptionsRecordSize),
          "the record encodes to the bytes it was read from");
  return 0;
}
