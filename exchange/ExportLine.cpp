#include "exchange/ExportLine.h"

#include <algorithm>

namespace jb {

namespace {

constexpr char kQuote = '"';

void AppendQuoted(std::string_view field, std::string& out) {
  std::size_t last = field.empty() ? 0 : field.size() - 1;
  while (last > 1 && field[last] == ' ') {
    --last;
  }
  for (std::size_t i = 0; i <= last && i < field.size(); ++i) {
    if (field[i] == kQuote) {
      out += kQuote;
    }
    out += field[i];
  }
}

template <std::size_t N>
std::string_view FieldOf(const std::array<char, N>& field) {
  return {field.data(), N};
}

}  // namespace

std::string QuoteText(std::string_view field) {
  std::string out;
  AppendQuoted(field, out);
  return out;
}

void AppendExportLine(const TEventRecord& original, std::string& out) {
  TEventRecord record = original;
  auto* bytes = reinterpret_cast<char*>(&record);
  std::replace(bytes, bytes + kEventLineWidth, '\0', ' ');

  out += kQuote;
  out.append(FieldOf(record.DayDigits));
  out += '.';
  out.append(FieldOf(record.MonthDigits));
  out += '.';
  out.append(FieldOf(record.YearDigits));
  out += "\";\"";
  AppendQuoted(FieldOf(record.Name), out);
  out += "\";\"";
  AppendQuoted(FieldOf(record.Occasion), out);
  out += kQuote;
  out += "\r\n";
}

std::string FormatExportLine(const TEventRecord& record) {
  std::string line;
  line.reserve(kExportLineMax + 2);
  AppendExportLine(record, line);
  line.resize(line.size() - 2);
  return line;
}

}  // namespace jb
