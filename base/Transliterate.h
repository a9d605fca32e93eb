#pragma once
// UTF-8 text made Windows-1252 for good, as a file that was saved in UTF-8 is to hold what a
// Windows-1252 file would have held, column for column: one byte for each character that takes a
// column. A character becomes its byte where the code page has one (all of Latin-1 and the extras
// such as the euro sign, Š, Ž, the low quotation mark and the dashes), a Latin letter with a
// diacritic that the code page lacks the letter without it (Ł L, Đ D, ő o, č c, ș s, ǖ ü), and any
// other character '?'. What takes no column takes no byte: a combining mark joins the letter before
// it where the code page has the two as one letter (u and U+0308 ü) and is left out otherwise, and
// the byte order mark and the zero-width characters are left out.

#include <string>
#include <string_view>

namespace jb {

// utf8 in Windows-1252 bytes. Total: each ill-formed sequence (DecodeUtf8) becomes one '?'.
std::string Utf8ToCp1252(std::string_view utf8);

// The same, and changed tells whether the code page could not hold every character as it is: a
// letter lost its diacritic, a character or an ill-formed sequence became '?', or a mark was left
// out. A mark joined into its letter, and what takes no column, change nothing that shows.
std::string Utf8ToCp1252(std::string_view utf8, bool& changed);

}  // namespace jb
