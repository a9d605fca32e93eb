/*
 * Tells lines saved in UTF-8 from the rest and rewrites only those. IsUtf8Line judges one line;
 * the two functions over whole files put it to the lines SplitTextLines cuts, with mayBeCut false.
 * No state outlives a call.
 */
#include "calendar/EventEncoding.h"

#include <cstddef>

#include "base/Cp1252.h"
#include "base/TextLineReader.h"
#include "base/Transliterate.h"

namespace jb {

bool IsUtf8Line(std::string_view line, bool mayBeCut) {
  bool multiByte = false;
  for (std::size_t i = 0; i < line.size();) {
    if (static_cast<unsigned char>(line[i]) < 0x80) {
      ++i;  // most of a line: no call for it
      continue;
    }
    const Utf8Char c = DecodeUtf8(line, i);
    if (!c.valid) {
      // A cut sequence counts only after a complete one: a lone \xC3 ending an ASCII line gives
      // false.
      return c.cut && mayBeCut && multiByte;
    }
    multiByte = multiByte || c.length > 1;
    i += c.length;
  }
  return multiByte;
}

bool HoldsUtf8Lines(std::string_view bytes) {
  bool found = false;
  SplitTextLines(bytes,
                 [&found](std::string_view line) { found = found || IsUtf8Line(line, false); });
  return found;
}

std::string ConvertUtf8Lines(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t copied = 0;  // bytes up to here are in out
  SplitTextLines(bytes, [&](std::string_view line) {
    if (!IsUtf8Line(line, false)) {
      return;  // copied with what follows
    }
    // An offset only because line is a view into bytes; a copied line would make the subtraction
    // meaningless.
    const auto at = static_cast<std::size_t>(line.data() - bytes.data());
    out.append(bytes.substr(copied, at - copied));
    out.append(Utf8ToCp1252(line));
    copied = at + line.size();
  });
  out.append(bytes.substr(copied));
  return out;
}

}  // namespace jb
