#include "calendar/EventText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/Platform.h"

namespace jb {

namespace {

constexpr char kBlank = ' ';

// Length of the field up to its last non-blank; the whole field when it is all blanks.
std::size_t TrimmedLength(std::string_view field) {
  const std::size_t last = field.find_last_not_of(kBlank);
  return last == std::string_view::npos ? field.size() : last + 1;
}

char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}
char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// Small letter of A to Z and of the Windows-1252 capitals 192 to 222 (215 is the multiplication
// sign, not a letter).
char LatinLower(char c) {
  const auto code = static_cast<unsigned char>(c);
  if (code >= 192 && code <= 222 && code != 215) {
    return static_cast<char>(code + 32);
  }
  return AsciiLower(c);
}

bool EqualsFolded(std::string_view text, std::string_view lowerPattern) {
  return std::equal(text.begin(), text.end(), lowerPattern.begin(), lowerPattern.end(),
                    [](char a, char b) { return AsciiLower(a) == b; });
}

// Whether any byte of line is below 32. Every line of every refresh passes here, so eight bytes
// are tested at once: a byte below 32 is the only kind whose high bit the subtraction sets where
// the byte's own high bit is clear.
bool HasControlCharacter(std::string_view line) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  std::size_t i = 0;
  for (; i + 8 <= line.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, line.data() + i, sizeof word);
    if (((word - kOnes * 32) & ~word & kHighBits) != 0) {
      return true;
    }
  }
  for (; i < line.size(); ++i) {
    if (static_cast<unsigned char>(line[i]) < 32) {
      return true;
    }
  }
  return false;
}

}  // namespace

void CheckEventLine(std::string_view line, MessageBoxService& boxes, LineWarnings& warned) {
  if (!HasControlCharacter(line)) {
    return;
  }
  // Remembered before the first box: a box lets the window repaint, and the repaint scans again.
  if (!warned.lines.emplace(line).second) {
    return;
  }
  const std::string text(line.substr(0, line.find('\0')));
  for (char c : line) {
    if (static_cast<unsigned char>(c) < 32) {
      if (warned.shown >= kMaxLineWarnings) {
        return;
      }
      // Counted before the box, for the same reason.
      ++warned.shown;
      boxes.Beep(BeepKind::Question);
      boxes.Show(BoxOwner::Focus, text, kLineCheckCaption, BoxButtons::Ok);
    }
  }
}

std::string TrimName(std::string_view name) {
  return std::string(name.substr(0, TrimmedLength(name)));
}

std::string NormalizeEvent(std::string_view occasion) {
  if (occasion.empty()) {
    return {};
  }
  const std::size_t last = TrimmedLength(occasion);
  std::string result;
  result.reserve(last);
  result.push_back(AsciiUpper(occasion[0]));
  bool pastFirstWord = false;
  for (std::size_t i = 1; i < last; ++i) {
    const char c = occasion[i];
    if (c == kBlank) {
      pastFirstWord = true;
    }
    result.push_back(pastFirstWord ? c : LatinLower(c));
  }
  return result;
}

bool IsPlural(std::string_view trimmedName) {
  for (std::size_t i = 0; i + 5 <= trimmedName.size(); ++i) {
    if (EqualsFolded(trimmedName.substr(i, 5), " und ")) {
      return true;
    }
  }
  return trimmedName.size() >= 5 && EqualsFolded(trimmedName.substr(0, 5), "alle ");
}

}  // namespace jb
