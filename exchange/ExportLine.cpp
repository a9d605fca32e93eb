#include "exchange/ExportLine.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace jb {

namespace {

constexpr char kQuote = '"';

// Writes field at out, trimmed and quoted as QuoteText says; a NUL counts and is written as a
// blank. Returns the end of what was written. out must hold twice the field.
char* PutQuoted(std::string_view field, bool nulAsBlank, char* out) {
  const char* const begin = field.data();
  std::size_t kept = field.size();
  // Most of a field is its blank filling: skipped eight at a time first.
  constexpr std::uint64_t kEightBlanks = 0x2020202020202020;
  for (std::uint64_t word; kept >= 2 + sizeof word; kept -= sizeof word) {
    std::memcpy(&word, begin + kept - sizeof word, sizeof word);
    if (word != kEightBlanks) {
      break;
    }
  }
  while (kept > 2 && (begin[kept - 1] == ' ' || (nulAsBlank && begin[kept - 1] == '\0'))) {
    --kept;
  }
  bool plain = true;
  for (std::size_t i = 0; i < kept; ++i) {
    plain &= begin[i] != kQuote && begin[i] != '\0';
  }
  if (plain) {  // the usual text: nothing to double or to replace
    std::memcpy(out, begin, kept);
    return out + kept;
  }
  for (std::size_t i = 0; i < kept; ++i) {
    const char c = begin[i];
    if (c == kQuote) {
      *out++ = kQuote;
    }
    *out++ = nulAsBlank && c == '\0' ? ' ' : c;
  }
  return out;
}

template <std::size_t N>
char* PutDigits(const std::array<char, N>& digits, char* out) {
  for (const char c : digits) {
    *out++ = c == '\0' ? ' ' : c;
  }
  return out;
}

template <std::size_t N>
std::string_view FieldOf(const std::array<char, N>& field) {
  return {field.data(), N};
}

char* PutLine(const TEventRecord& record, char* out) {
  *out++ = kQuote;
  out = PutDigits(record.DayDigits, out);
  *out++ = '.';
  out = PutDigits(record.MonthDigits, out);
  *out++ = '.';
  out = PutDigits(record.YearDigits, out);
  out = std::copy_n("\";\"", 3, out);
  out = PutQuoted(FieldOf(record.Name), true, out);
  out = std::copy_n("\";\"", 3, out);
  out = PutQuoted(FieldOf(record.Occasion), true, out);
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
