#include "exchange/ExportLine.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace jb {

namespace {

constexpr char kQuote = '"';
constexpr char kCtrlZ = 26;
constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kHighBits = 0x8080808080808080;

// Whether any byte of word is zero.
constexpr bool HasZeroByte(std::uint64_t word) {
  return ((word - kOnes) & ~word & kHighBits) != 0;
}

// Whether columns 1 to 80 hold a quote, a NUL or a Ctrl-Z, eight columns at a time: a record
// without any is written by copying its fields.
bool NeedsCare(const TEventRecord& record) {
  static_assert(kEventLineWidth % 8 == 0);
  const auto* bytes = reinterpret_cast<const char*>(&record);
  for (std::size_t at = 0; at < kEventLineWidth; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + at, sizeof word);
    if (HasZeroByte(word) || HasZeroByte(word ^ (kOnes * static_cast<std::uint8_t>(kQuote))) ||
        HasZeroByte(word ^ (kOnes * static_cast<std::uint8_t>(kCtrlZ)))) {
      return true;
    }
  }
  return false;
}

// A blank, or a byte that the export writes as one: a NUL would end the line for the import and a
// Ctrl-Z the file, and the import would then refuse the whole file.
bool IsBlankInExport(char c) {
  return c == ' ' || c == '\0' || c == kCtrlZ;
}

// The length of field without its trailing blanks (and NULs and Ctrl-Zs, when they count as
// blanks), but never below two characters.
std::size_t KeptLength(std::string_view field, bool asBlanks) {
  const char* const begin = field.data();
  std::size_t kept = field.size();
  // Most of a field is its blank filling: skipped eight at a time first.
  constexpr std::uint64_t kEightBlanks = kOnes * ' ';
  for (std::uint64_t word; kept >= 2 + sizeof word; kept -= sizeof word) {
    std::memcpy(&word, begin + kept - sizeof word, sizeof word);
    if (word != kEightBlanks) {
      break;
    }
  }
  while (kept > 2 && (begin[kept - 1] == ' ' || (asBlanks && IsBlankInExport(begin[kept - 1])))) {
    --kept;
  }
  return kept;
}

// Writes the kept text of field at out with every quote doubled and, where asBlanks, every NUL and
// Ctrl-Z as a blank. Returns the end of what was written; out must hold twice the field.
char* PutQuoted(std::string_view field, bool asBlanks, char* out) {
  const std::size_t kept = KeptLength(field, asBlanks);
  for (std::size_t i = 0; i < kept; ++i) {
    const char c = field[i];
    if (c == kQuote) {
      *out++ = kQuote;
    }
    *out++ = asBlanks && IsBlankInExport(c) ? ' ' : c;
  }
  return out;
}

// The same for a field known to hold no quote, NUL or Ctrl-Z: the whole field is copied, which
// the compiler does in a few moves, and only its kept part counts.
template <std::size_t N>
char* PutPlain(const std::array<char, N>& field, char* out) {
  std::memcpy(out, field.data(), N);
  return out + KeptLength({field.data(), N}, false);
}

template <std::size_t N>
char* PutDigits(const std::array<char, N>& digits, char* out) {
  for (const char c : digits) {
    *out++ = IsBlankInExport(c) ? ' ' : c;
  }
  return out;
}

template <std::size_t N>
std::string_view FieldOf(const std::array<char, N>& field) {
  return {field.data(), N};
}

// Writes the line for record at out, which holds kExportLineMax; returns its end.
char* PutLine(const TEventRecord& record, char* out) {
  const bool care = NeedsCare(record);
  *out++ = kQuote;
  out = PutDigits(record.DayDigits, out);
  *out++ = '.';
  out = PutDigits(record.MonthDigits, out);
  *out++ = '.';
  out = PutDigits(record.YearDigits, out);
  out = std::copy_n("\";\"", 3, out);
  out = care ? PutQuoted(FieldOf(record.Name), true, out) : PutPlain(record.Name, out);
  out = std::copy_n("\";\"", 3, out);
  out = care ? PutQuoted(FieldOf(record.Occasion), true, out) : PutPlain(record.Occasion, out);
  *out++ = kQuote;
  return out;
}

}  // namespace

std::string QuoteText(std::string_view field) {
  std::string out(2 * field.size(), '\0');
  out.resize(static_cast<std::size_t>(PutQuoted(field, false, out.data()) - out.data()));
  return out;
}

std::string FormatExportLine(const TEventRecord& record) {
  char line[kExportLineMax];
  return {line, PutLine(record, line)};
}

void AppendExportLine(const TEventRecord& record, std::string& out) {
  char line[kExportLineMax + 2];
  char* end = PutLine(record, line);
  *end++ = '\r';
  *end++ = '\n';
  out.append(line, end);
}

}  // namespace jb
