#pragma once
// Windows-1252, the character set of every file of the program. Text is converted only where it
// meets the screen or an edit field; the conversion is a bijection on all 256 byte values (the five
// bytes the code page leaves undefined map to the C1 controls of the same number).

#include <cstddef>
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

// One character of UTF-8 text, or one ill-formed sequence.
struct Utf8Char {
  char32_t code = 0;       // the code point, where valid
  std::size_t length = 1;  // the bytes taken: the character, or the ill-formed part to pass over
  bool valid = false;
  bool cut = false;  // ill-formed only because the text ends inside the sequence
};

// The character that begins at text[at], at < text.size(). Well-formed UTF-8 only: no overlong
// form, no surrogate, nothing beyond U+10FFFF. An ill-formed sequence is passed over as its
// longest part that could begin a well-formed one, at least one byte, so that each counts once:
// a stray continuation byte or C0, C1, F5 to FF alone, and a lead byte with the continuation
// bytes that fit it up to the first that does not.
Utf8Char DecodeUtf8(std::string_view text, std::size_t at);

// Whether all of text is well-formed UTF-8 in DecodeUtf8's sense (ASCII and empty text are).
bool IsValidUtf8(std::string_view text);

// What becomes of control characters on the way to UTF-8: kept as they are (a print stream keeps
// its CR LF and form feeds), or replaced by U+FFFD (text for a terminal or a notification, where
// a control character of EREIGNIS.DAT could otherwise act).
enum class Utf8Controls { Kept, Replaced };

std::string Cp1252ToUtf8(std::string_view bytes, Utf8Controls controls = Utf8Controls::Kept);

}  // namespace jb
