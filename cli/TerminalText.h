#pragma once
// Text on its way to a terminal: UTF-8 in which no control character is left, so that nothing
// from a file, the environment or the command line can move the cursor, change colours or answer
// for the user.

#include <string>
#include <string_view>

namespace jb {

// U+FFFD, the replacement character, in UTF-8.
inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Appends the Windows-1252 bytes as UTF-8. A byte below 32, DEL (127) and the five bytes the code
// page leaves undefined (81, 8D, 8F, 90, 9D) become U+FFFD.
void AppendTerminalText(std::string& out, std::string_view cp1252);
std::string TerminalText(std::string_view cp1252);

// Bytes meant as UTF-8 (a path, an argument) with every control character (C0, DEL, C1) and every
// byte that is not part of a valid UTF-8 sequence replaced by U+FFFD.
std::string PrintableUtf8(std::string_view bytes);

}  // namespace jb
