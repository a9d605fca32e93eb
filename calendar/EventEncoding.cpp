#include "calendar/EventEncoding.h"

#include <cstddef>
#include <cstdint>

namespace jb {

namespace {

bool IsContinuation(std::uint8_t byte) {
  return (byte & 0xC0) == 0x80;
}

}  // namespace

bool IsUtf8Line(std::string_view line, bool mayBeCut) {
  bool multiByte = false;
  std::size_t i = 0;
  const std::size_t size = line.size();
  while (i < size) {
    const auto lead = static_cast<std::uint8_t>(line[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // The length of the sequence and the range of its second byte, which rules out the overlong
    // forms (E0 80..9F, F0 80..8F), the surrogates (ED A0..BF) and code points past U+10FFFF.
    std::size_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0)
        low = 0xA0;
      if (lead == 0xED)
        high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0)
        low = 0x90;
      if (lead == 0xF4)
        high = 0x8F;
    } else {
      return false;  // a continuation byte without its lead, C0, C1 or F5 to FF
    }
    for (std::size_t k = 1; k < length; ++k) {
      if (i + k == size)
        return mayBeCut && multiByte;
      const auto next = static_cast<std::uint8_t>(line[i + k]);
      if (k == 1 ? next < low || next > high : !IsContinuation(next))
        return false;
    }
    multiByte = true;
    i += length;
  }
  return multiByte;
}

}  // namespace jb
