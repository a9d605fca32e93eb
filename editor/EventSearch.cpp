/*
 * Finds a term in a line by folding single bytes. The term is folded once, the line only while
 * comparing, so a key that still holds capitals matches nothing.
 */
#include "editor/EventSearch.h"

#include <algorithm>
#include <cstddef>

namespace jb {

namespace {

// In Windows-1252, as in ASCII, a small letter stands 32 codes after its capital.
constexpr unsigned char kCaseDistance = 'a' - 'A';
// LowerChar adds the same distance to umlauts as to A to Z: 0xC4 + 32 is 0xE4.
static_assert(cp1252::kSmallAUmlaut - cp1252::kCapitalAUmlaut == kCaseDistance);
static_assert(cp1252::kSmallOUmlaut - cp1252::kCapitalOUmlaut == kCaseDistance);
static_assert(cp1252::kSmallUUmlaut - cp1252::kCapitalUUmlaut == kCaseDistance);

}  // namespace

char LowerChar(char c) {
  // Where char is signed, an umlaut would be negative and equal none of the constants.
  const auto byte = static_cast<unsigned char>(c);
  if ((byte >= 'A' && byte <= 'Z') || byte == cp1252::kCapitalAUmlaut ||
      byte == cp1252::kCapitalOUmlaut || byte == cp1252::kCapitalUUmlaut) {
    return static_cast<char>(byte + kCaseDistance);
  }
  return c;
}

std::string SearchKey(std::string_view term) {
  std::string key(term);
  std::transform(key.begin(), key.end(), key.begin(), LowerChar);
  return key;
}

bool LineHoldsKey(std::string_view line, std::string_view key) {
  // Written as a sum because line.size() - key.size() would wrap around for a key longer than the
  // line.
  for (std::size_t at = 0; at + key.size() <= line.size(); ++at) {
    if (std::equal(key.begin(), key.end(), line.begin() + static_cast<std::ptrdiff_t>(at),
                   [](char k, char c) { return k == LowerChar(c); })) {
      return true;
    }
  }
  return false;
}

}  // namespace jb
