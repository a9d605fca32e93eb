#pragma once
// Whether an event line was saved in UTF-8. The program reads EREIGNIS.DAT as Windows-1252, byte
// for byte, and a file written by a UTF-8 editor shows "JÃ¼rgen" for "Jürgen"; the window says so
// once, and the file stays as it is. The editor offers to convert such lines for good.

#include <string>
#include <string_view>

namespace jb {

// True when line holds at least one multi-byte character and every byte belongs to a well-formed
// UTF-8 sequence: no stray continuation byte, no overlong form, no surrogate, nothing beyond
// U+10FFFF. mayBeCut tells that the line may have been cut at its end (the scan reads 80
// characters of a line): an unfinished sequence right at the end then counts as well-formed.
// Windows-1252 text almost never passes, since its umlauts stand alone between ASCII letters.
bool IsUtf8Line(std::string_view line, bool mayBeCut);

// Whether any line of a whole file's bytes, read as the scan reads lines, is a UTF-8 line:
// IsUtf8Line of all its characters, as the whole line is what a conversion converts.
bool HoldsUtf8Lines(std::string_view bytes);

// bytes with every UTF-8 line in Windows-1252 (Utf8ToCp1252). A UTF-8 editor shows one column per
// character, so the converted line, one byte per character, has its fields in the columns the
// user saw, as a Windows-1252 file would have held them. Every other line, every line end and
// whatever follows a Ctrl-Z stay byte for byte: a file appended to with echo is often mixed.
std::string ConvertUtf8Lines(std::string_view bytes);

}  // namespace jb
