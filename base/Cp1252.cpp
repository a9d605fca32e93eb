#include "base/Cp1252.h"

#include <array>

namespace jb {

namespace {

// Bytes 0x80 to 0x9F; the rest of the code page equals Latin-1. The five bytes the code page leaves
// undefined (81, 8D, 8F, 90, 9D) stand for the C1 controls of the same number, so that every byte
// of a file survives a trip through an edit field.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

bool IsHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

char16_t Cp1252ToUnicode(std::uint8_t byte) {
  if (byte >= 0x80 && byte <= 0x9F) {
    return kHighControls[byte - 0x80];
  }
  return byte;
}

std::optional<std::uint8_t> UnicodeToCp1252(char16_t unit) {
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
    return static_cast<std::uint8_t>(unit);
  }
  for (std::size_t i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] == unit) {
      return static_cast<std::uint8_t>(0x80 + i);
    }
  }
  return std::nullopt;
}

std::u16string Cp1252ToUtf16(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  for (char c : bytes) {
    text.push_back(Cp1252ToUnicode(static_cast<std::uint8_t>(c)));
  }
  return text;
}

std::string Utf16ToCp1252(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      ++i;  // one character outside the code page, one '?'
      bytes.push_back('?');
      continue;
    }
    const auto byte = UnicodeToCp1252(unit);
    bytes.push_back(byte ? static_cast<char>(*byte) : '?');
  }
  return bytes;
}

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

Utf8Char DecodeUtf8(std::string_view text, std::size_t at) {
  Utf8Char c;
  const auto lead = static_cast<std::uint8_t>(text[at]);
  if (lead < 0x80) {
    c.code = lead;
    c.valid = true;
    return c;
  }
  // The length of the sequence and the range of its second byte, which rules out the overlong
  // forms (E0 80..9F, F0 80..8F), the surrogates (ED A0..BF) and code points past U+10FFFF.
  std::size_t length = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0)
      low = 0xA0;
    if (lead == 0xED)
      high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0)
      low = 0x90;
    if (lead == 0xF4)
      high = 0x8F;
  } else {
    return c;  // a continuation byte without its lead, C0, C1 or F5 to FF
  }
  char32_t code = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if (at + k == text.size()) {
      c.length = k;
      c.cut = true;
      return c;
    }
    const auto next = static_cast<std::uint8_t>(text[at + k]);
    if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) {
      c.length = k;
      return c;
    }
    code = code << 6 | (next & 0x3F);
  }
  c.code = code;
  c.length = length;
  c.valid = true;
  return c;
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    const Utf8Char c = DecodeUtf8(text, at);
    if (!c.valid) {
      return false;
    }
    at += c.length;
  }
  return true;
}

std::string Cp1252ToUtf8(std::string_view bytes, Utf8Controls controls) {
  std::string out;
  // Most bytes of German text are ASCII; an umlaut takes two bytes, the euro sign three.
  out.reserve(bytes.size() + bytes.size() / 8);
  for (const char byte : bytes) {
    const char32_t code = Cp1252ToUnicode(static_cast<std::uint8_t>(byte));
    AppendUtf8(out, controls == Utf8Controls::Replaced && IsControlCharacter(code) ? 0xFFFD : code);
  }
  return out;
}

}  // namespace jb
