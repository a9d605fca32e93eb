#pragma once
// Windows-1252, the character set of every file of the program. Text is converted only where it
// meets the screen or an edit field; the conversion is a bijection on all 256 byte values (the five
// bytes the code page leaves undefined map to the C1 controls of the same number).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace jb {

char16_t Cp1252ToUnicode(std::uint8_t byte);
std::optional<std::uint8_t> UnicodeToCp1252(char16_t unit);

std::u16string Cp1252ToUtf16(std::string_view bytes);
// Characters outside the code page become '?'.
std::string Utf16ToCp1252(std::u16string_view text);

// A control character of Unicode: C0 (below 32), DEL and C1 (128 to 159, where the code page's
// undefined bytes land).
inline bool IsControlCharacter(char32_t code) {
  return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

// Appends code point code in UTF-8.
void AppendUtf8(std::string& out, char32_t code);

// What becomes of control characters on the way to UTF-8: kept as they are (a print stream keeps
// its CR LF and form feeds), or replaced by U+FFFD (text for a terminal or a notification, where
// a control character of EREIGNIS.DAT could otherwise act).
enum class Utf8Controls { Kept, Replaced };

std::string Cp1252ToUtf8(std::string_view bytes, Utf8Controls controls = Utf8Controls::Kept);

}  // namespace jb
