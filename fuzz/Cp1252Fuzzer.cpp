// Windows-1252 both ways. The input is taken once as UTF-16 text (pairs of bytes, least
// significant first) for Utf16ToCp1252 and UnicodeToCp1252, and once as file bytes, which must
// survive Cp1252ToUtf16 and back unchanged.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/Cp1252.h"
#include "fuzz/FuzzSupport.h"

namespace {

// The code page's image, byte by byte; a unit outside it has no byte.
struct Table {
  std::array<char16_t, 256> unit{};
  Table() {
    for (unsigned b = 0; b < 256; ++b) {
      unit[b] = jb::Cp1252ToUnicode(static_cast<std::uint8_t>(b));
    }
  }
  std::optional<std::uint8_t> ByteOf(char16_t u) const {
    for (unsigned b = 0; b < 256; ++b) {
      if (unit[b] == u) {
        return static_cast<std::uint8_t>(b);
      }
    }
    return std::nullopt;
  }
};

bool IsHigh(char16_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLow(char16_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using jb::fuzz::Require;
  static const Table table;
  const std::string_view bytes = data == nullptr
                                     ? std::string_view()
                                     : std::string_view(reinterpret_cast<const char*>(data), size);

  std::u16string text;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                         static_cast<unsigned char>(bytes[i + 1]) << 8));
  }

  // Each unit becomes its byte or '?', and a surrogate pair one '?' for its one character.
  std::string expected;
  bool encodable = true;
  for (char16_t unit : text) {
    Require(jb::UnicodeToCp1252(unit) == table.ByteOf(unit),
            "UnicodeToCp1252 inverts Cp1252ToUnicode");
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::optional<std::uint8_t> byte = jb::UnicodeToCp1252(text[i]);
    if (IsHigh(text[i]) && i + 1 < text.size() && IsLow(text[i + 1])) {
      ++i;
      byte.reset();
    }
    encodable = encodable && byte.has_value();
    expected.push_back(byte ? static_cast<char>(*byte) : '?');
  }
  const std::string converted = jb::Utf16ToCp1252(text);
  Require(converted == expected, "a byte per unit, '?' for what the code page lacks");
  if (encodable) {
    Require(jb::Cp1252ToUtf16(converted) == text, "text within the code page comes back whole");
  }

  const std::u16string wide = jb::Cp1252ToUtf16(bytes);
  Require(wide.size() == bytes.size(), "one unit per byte");
  Require(jb::Utf16ToCp1252(wide) == bytes, "every byte survives the trip through UTF-16");
  return 0;
}
