/*
 * Turns bytes into UTF-8 with control characters replaced, by two routes. Windows-1252 text goes
 * through a table built once, one lookup per byte; text meant as UTF-8 is decoded and checked
 * sequence by sequence, and its good sequences are copied unchanged.
 */
#include "cli/TerminalText.h"

#include <array>
#include <cstdint>

#include "base/Cp1252.h"

namespace jb {

namespace {

// The UTF-8 of each byte, at most three bytes long. The undefined bytes come out of the code page
// as C1 controls, so one test catches them with the rest.
struct Utf8Table {
  std::array<std::array<char, 3>, 256> bytes{};
  std::array<std::uint8_t, 256> sizes{};

  Utf8Table() {
    for (int byte = 0; byte < 256; ++byte) {
      const char cp1252 = static_cast<char>(byte);
      const std::string utf8 = Cp1252ToUtf8({&cp1252, 1}, Utf8Controls::Replaced);
      const auto index = static_cast<std::size_t>(byte);
      sizes[index] = static_cast<std::uint8_t>(utf8.size());
      for (std::size_t i = 0; i < utf8.size(); ++i) {
        bytes[index][i] = utf8[i];
      }
    }
  }
};

// Built on the first call and shared by later ones; the language makes this initialisation happen
// once even with several threads.
const Utf8Table& Table() {
  static const Utf8Table table;
  return table;
}

}  // namespace

void AppendTerminalText(std::string& out, std::string_view cp1252) {
  const Utf8Table& table = Table();
  for (const char c : cp1252) {
    const auto index = static_cast<unsigned char>(c);
    out.append(table.bytes[index].data(), table.sizes[index]);
  }
}

std::string TerminalText(std::string_view cp1252) {
  std::string out;
  // A lower bound only: a byte such as 0xE4 takes two bytes in UTF-8, so out may still grow.
  out.reserve(cp1252.size());
  AppendTerminalText(out, cp1252);
  return out;
}

std::string PrintableUtf8(std::string_view bytes) {
  std::string out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 0;
    char32_t code = 0;
    char32_t least = 0;
    if (lead < 0x80) {
      length = 1;
      code = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code = lead & 0x1Fu;
      least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0Fu;
      least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07u;
      least = 0x10000;
    }
    // A lead byte that matched no range leaves length 0 and fails here, as does a sequence cut off
    // by the end, before bytes[i + k] could read past it.
    bool valid = length > 0 && i + length <= bytes.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      valid = (next & 0xC0) == 0x80;
      // C3 A4 gives 3, then 3 * 64 + 0x24 = 0xE4.
      code = (code << 6) | (next & 0x3Fu);
    }
    // Overlong forms, surrogates and code points beyond Unicode are no valid UTF-8.
    valid = valid && code >= least && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
    if (!valid) {
      out += kReplacement;
      // Only one byte is skipped, so E2 followed by "A" gives U+FFFD and still keeps the "A".
      ++i;
      continue;
    }
    if (IsControlCharacter(code)) {
      out += kReplacement;
    } else {
      out.append(bytes.substr(i, length));
    }
    i += length;
  }
  return out;
}

}  // namespace jb
