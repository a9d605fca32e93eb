#pragma once
// The transfer buffer of a 100-character edit field, as the dialogs and the editor's model both
// hold one: NUL-terminated Windows-1252 bytes, so at most 99 characters.

#include <array>
#include <cstddef>
#include <tuple>

namespace jb {

using EditBuffer = std::array<char, 100>;

// The most characters an EditBuffer holds before its NUL.
inline constexpr int kEditMaxChars = static_cast<int>(std::tuple_size_v<EditBuffer>) - 1;

// Removes the leading blanks of text in place, moving the rest of the buffer forward; the last
// characters keep what they held.
void TrimLeading(EditBuffer& text);

}  // namespace jb
