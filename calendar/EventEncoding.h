#pragma once
// Whether an event line was saved in UTF-8. The program reads EREIGNIS.DAT as Windows-1252, byte
// for byte, and a file written by a UTF-8 editor shows "JÃ¼rgen" for "Jürgen"; the window says so
// once, and the file stays as it is.

#include <string_view>

namespace jb {

// True when line holds at least one multi-byte character and every byte belongs to a well-formed
// UTF-8 sequence: no stray continuation byte, no overlong form, no surrogate, nothing beyond
// U+10FFFF. mayBeCut tells that the line may have been cut at its end (the scan reads 80
// characters of a line): an unfinished sequence right at the end then counts as well-formed.
// Windows-1252 text almost never passes, since its umlauts stand alone between ASCII letters.
bool IsUtf8Line(std::string_view line, bool mayBeCut);

}  // namespace jb
