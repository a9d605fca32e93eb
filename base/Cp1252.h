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

}  // namespace jb
