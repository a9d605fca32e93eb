// UTF-8 made Windows-1252 for good, on any bytes. Total, never longer than its input, and text
// that came from the code page goes back to the very bytes it came from; each line end, tab and
// ASCII character of well-formed text keeps its place among the columns.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/Cp1252.h"
#include "base/Transliterate.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using jb::fuzz::Require;
  const std::string_view bytes = data == nullptr
                                     ? std::string_view()
                                     : std::string_view(reinterpret_cast<const char*>(data), size);

  // The input as UTF-8.
  const std::string converted = jb::Utf8ToCp1252(bytes);
  Require(converted.size() <= bytes.size(), "one byte at most for every byte");

  // Where the input is well-formed, every character but a combining mark or one that takes no
  // column gives one byte, and an ASCII character, which no mark follows, stays itself.
  std::string columns;
  bool wellFormed = true;
  for (std::size_t i = 0; i < bytes.size();) {
    const jb::Utf8Char c = jb::DecodeUtf8(bytes, i);
    wellFormed = wellFormed && c.valid;
    const bool mark = c.code >= 0x0300 && c.code <= 0x036F;
    const bool noColumn = (c.code >= 0x200B && c.code <= 0x200F) || c.code == 0x2060 ||
                          (c.code >= 0xFE00 && c.code <= 0xFE0F) || c.code == 0xFEFF;
    if (!c.valid || (!mark && !noColumn)) {
      const bool markFollows = i + c.length < bytes.size() &&
                               jb::DecodeUtf8(bytes, i + c.length).valid &&
                               jb::DecodeUtf8(bytes, i + c.length).code >= 0x0300 &&
                               jb::DecodeUtf8(bytes, i + c.length).code <= 0x036F;
      columns.push_back(c.valid && c.code < 0x80 && !markFollows ? static_cast<char>(c.code)
                                                                 : '\0');
    }
    i += c.length;
  }
  if (wellFormed) {
    Require(converted.size() == columns.size(), "one byte for each character with a column");
    for (std::size_t k = 0; k < columns.size(); ++k) {
      Require(columns[k] == '\0' || converted[k] == columns[k], "ASCII stays in its column");
    }
  }

  // The input as Windows-1252, through UTF-8 and back.
  Require(jb::Utf8ToCp1252(jb::Cp1252ToUtf8(bytes)) == bytes,
          "every byte of the code page comes back");
  return 0;
}
