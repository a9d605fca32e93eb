#include "base/Transliterate.h"

#include <cstdint>
#include <optional>

#include "base/Cp1252.h"

namespace jb {

namespace {

constexpr char32_t kLatinExtendedFirst = 0x0100;

// U+0100 to U+024F, Latin Extended-A and -B, sixteen a row: the letter without its diacritic, or
// the code page's letter with the part of it the code page has (ǖ ü). '?' where no letter fits
// (letters of other alphabets, the click letters). The code page's own letters of the range (Œ,
// Š, Ÿ, Ž, ƒ) are found in the code page first; they stand here as their bytes all the same.
constexpr std::string_view kLatinExtended =
    "AaAaAaCcCcCcCcDd"           // 0100 Ā ā Ă ă Ą ą Ć ć Ĉ ĉ Ċ ċ Č č Ď ď
    "DdEeEeEeEeEeGgGg"           // 0110 Đ đ Ē ē Ĕ ĕ Ė ė Ę ę Ě ě Ĝ ĝ Ğ ğ
    "GgGgHhHhIiIiIiIi"           // 0120 Ġ ġ Ģ ģ Ĥ ĥ Ħ ħ Ĩ ĩ Ī ī Ĭ ĭ Į į
    "IiIiJjKkkLlLlLlL"           // 0130 İ ı Ĳ ĳ Ĵ ĵ Ķ ķ ĸ Ĺ ĺ Ļ ļ Ľ ľ Ŀ
    "lLlNnNnNnnNnOoOo"           // 0140 ŀ Ł ł Ń ń Ņ ņ Ň ň ŉ Ŋ ŋ Ō ō Ŏ ŏ
    "Oo\x8C\x9CRrRrRrSsSsSs"     // 0150 Ő ő Œ œ Ŕ ŕ Ŗ ŗ Ř ř Ś ś Ŝ ŝ Ş ş
    "\x8A\x9ATtTtTtUuUuUuUu"     // 0160 Š š Ţ ţ Ť ť Ŧ ŧ Ũ ũ Ū ū Ŭ ŭ Ů ů
    "UuUuWwYy\x9FZzZz\x8E\x9Es"  // 0170 Ű ű Ų ų Ŵ ŵ Ŷ ŷ Ÿ Ź ź Ż ż Ž ž ſ
    "bBBb??OCcDDDd?E?"           // 0180 ƀ Ɓ Ƃ ƃ Ƅ ƅ Ɔ Ƈ ƈ Ɖ Ɗ Ƌ ƌ ƍ Ǝ Ə
    "EF\x83G??IIKkl??NnO"        // 0190 Ɛ Ƒ ƒ Ɠ Ɣ ƕ Ɩ Ɨ Ƙ ƙ ƚ ƛ Ɯ Ɲ ƞ Ɵ
    "Oo??Pp?????tTtTU"           // 01A0 Ơ ơ Ƣ ƣ Ƥ ƥ Ʀ Ƨ ƨ Ʃ ƪ ƫ Ƭ ƭ Ʈ Ư
    "u?VYyZz?????????"           // 01B0 ư Ʊ Ʋ Ƴ ƴ Ƶ ƶ Ʒ Ƹ ƹ ƺ ƻ Ƽ ƽ ƾ ƿ
    "????DDdLLlNNnAaI"           // 01C0 ǀ ǁ ǂ ǃ Ǆ ǅ ǆ Ǉ ǈ ǉ Ǌ ǋ ǌ Ǎ ǎ Ǐ
    "iOoUu\xDC\xFC\xDC\xFC\xDC\xFC\xDC\xFC?\xC4\xE4"  // 01D0 ǐ Ǒ ǒ Ǔ ǔ Ǖ ǖ Ǘ ǘ Ǚ ǚ Ǜ ǜ ǝ Ǟ ǟ
    "Aa\xC6\xE6GgGgKkOoOo??"              // 01E0 Ǡ ǡ Ǣ ǣ Ǥ ǥ Ǧ ǧ Ǩ ǩ Ǫ ǫ Ǭ ǭ Ǯ ǯ
    "jDDdGg??Nn\xC5\xE5\xC6\xE6\xD8\xF8"  // 01F0 ǰ Ǳ ǲ ǳ Ǵ ǵ Ƕ Ƿ Ǹ ǹ Ǻ ǻ Ǽ ǽ Ǿ ǿ
    "AaAaEeEeIiIiOoOo"                    // 0200 Ȁ ȁ Ȃ ȃ Ȅ ȅ Ȇ ȇ Ȉ ȉ Ȋ ȋ Ȍ ȍ Ȏ ȏ
    "RrRrUuUuSsTt??Hh"                    // 0210 Ȑ ȑ Ȓ ȓ Ȕ ȕ Ȗ ȗ Ș ș Ț ț Ȝ ȝ Ȟ ȟ
    "Nd??ZzAaEe\xD6\xF6\xD5\xF5Oo"        // 0220 Ƞ ȡ Ȣ ȣ Ȥ ȥ Ȧ ȧ Ȩ ȩ Ȫ ȫ Ȭ ȭ Ȯ ȯ
    "OoYylntj??ACcLTs"                    // 0230 Ȱ ȱ Ȳ ȳ ȴ ȵ ȶ ȷ ȸ ȹ Ⱥ Ȼ ȼ Ƚ Ⱦ ȿ
    "z??BU?EeJjQqRrYy";                   // 0240 ɀ Ɂ ɂ Ƀ Ʉ Ʌ Ɇ ɇ Ɉ ɉ Ɋ ɋ Ɍ ɍ Ɏ ɏ
static_assert(kLatinExtended.size() == 0x150);

// The combining marks for which the code page has letters: the letters and, in the same order, the
// byte of each with the mark.
struct Composition {
  char32_t mark;
  std::string_view letters;
  std::string_view composed;
};
constexpr Composition kCompositions[] = {
    {0x0300, "AEIOUaeiou", "\xC0\xC8\xCC\xD2\xD9\xE0\xE8\xEC\xF2\xF9"},            // grave
    {0x0301, "AEIOUYaeiouy", "\xC1\xC9\xCD\xD3\xDA\xDD\xE1\xE9\xED\xF3\xFA\xFD"},  // acute
    {0x0302, "AEIOUaeiou", "\xC2\xCA\xCE\xD4\xDB\xE2\xEA\xEE\xF4\xFB"},            // circumflex
    {0x0303, "ANOano", "\xC3\xD1\xD5\xE3\xF1\xF5"},                                // tilde
    {0x0308, "AEIOUYaeiouy", "\xC4\xCB\xCF\xD6\xDC\x9F\xE4\xEB\xEF\xF6\xFC\xFF"},  // diaeresis
    {0x030A, "Aa", "\xC5\xE5"},                                                    // ring
    {0x030C, "SZsz", "\x8A\x8E\x9A\x9E"},                                          // caron
    {0x0327, "Cc", "\xC7\xE7"},                                                    // cedilla
};

bool IsCombiningMark(char32_t code) {
  return code >= 0x0300 && code <= 0x036F;
}

// The byte order mark, zero-width spaces and joiners, direction marks, variation selectors.
bool TakesNoColumn(char32_t code) {
  return (code >= 0x200B && code <= 0x200F) || code == 0x2060 ||
         (code >= 0xFE00 && code <= 0xFE0F) || code == 0xFEFF;
}

// letter with mark, where the code page has the two as one letter.
std::optional<char> Composed(char letter, char32_t mark) {
  for (const Composition& c : kCompositions) {
    if (c.mark == mark) {
      const std::size_t at = c.letters.find(letter);
      if (at != std::string_view::npos) {
        return c.composed[at];
      }
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// The code page's byte for code; exact is false where it is another letter or '?'.
char ByteFor(char32_t code, bool& exact) {
  if (code <= 0xFFFF) {
    if (const std::optional<std::uint8_t> byte = UnicodeToCp1252(static_cast<char16_t>(code))) {
      return static_cast<char>(*byte);
    }
  }
  exact = false;
  if (code >= kLatinExtendedFirst && code - kLatinExtendedFirst < kLatinExtended.size()) {
    return kLatinExtended[code - kLatinExtendedFirst];
  }
  return '?';
}

}  // namespace

std::string Utf8ToCp1252(std::string_view utf8, bool& changed) {
  // Each character takes at least one byte of UTF-8 and gives at most one byte: the text is
  // written into room of its size and cut to what it took, without a check of room per byte.
  std::string out(utf8.size(), '\0');
  std::size_t size = 0;
  bool exact = true;
  bool markJoins = false;  // the character before was the last byte's: a mark belongs to it
  for (std::size_t i = 0; i < utf8.size();) {
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      out[size++] = utf8[i++];  // most of a text: its own byte, without a call
      markJoins = true;
      continue;
    }
    const Utf8Char c = DecodeUtf8(utf8, i);
    i += c.length;
    if (!c.valid) {
      out[size++] = '?';
      exact = false;
      markJoins = true;
    } else if (IsCombiningMark(c.code)) {
      const std::optional<char> composed =
          markJoins && size > 0 ? Composed(out[size - 1], c.code) : std::nullopt;
      if (composed) {
        out[size - 1] = *composed;
      } else {
        exact = false;
      }
    } else if (TakesNoColumn(c.code)) {
      markJoins = false;
    } else {
      out[size++] = ByteFor(c.code, exact);
      markJoins = true;
    }
  }
  out.resize(size);
  changed = !exact;
  return out;
}

std::string Utf8ToCp1252(std::string_view utf8) {
  bool changed = false;
  return Utf8ToCp1252(utf8, changed);
}

}  // namespace jb
