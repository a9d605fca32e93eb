#pragma once
// The event editor's "Suchen": whether a record holds the term, ignoring case as far as the search
// folds it.

#include <string>
#include <string_view>

namespace jb {

// The Windows-1252 codes of the capital and small umlauts, the only letters beyond A to Z that
// the search folds.
namespace cp1252 {
inline constexpr unsigned char kCapitalAUmlaut = 0xC4;  // Ä
inline constexpr unsigned char kCapitalOUmlaut = 0xD6;  // Ö
inline constexpr unsigned char kCapitalUUmlaut = 0xDC;  // Ü
inline constexpr unsigned char kSmallAUmlaut = 0xE4;    // ä
inline constexpr unsigned char kSmallOUmlaut = 0xF6;    // ö
inline constexpr unsigned char kSmallUUmlaut = 0xFC;    // ü
}  // namespace cp1252

// The search's case folding: A to Z and Ä, Ö, Ü to their small letters; every other byte stays,
// so ß is no "ss" and É is not é.
char LowerChar(char c);

// The term as the search compares it: every byte through LowerChar.
std::string SearchKey(std::string_view term);

// True when line (a record's 82 bytes as they stand in the file) holds key, a SearchKey, at any
// place, its bytes compared through LowerChar. The empty key is in every line.
bool LineHoldsKey(std::string_view line, std::string_view key);

}  // namespace jb
