#include "exchange/ImportLine.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

namespace jb {

namespace {

constexpr char kBlank = ' ';
constexpr char kQuote = '"';

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The reading position over one line and whether the line is still well formed. Once a check
// has failed nothing can make the line well formed again, so every routine then does nothing.
class ImportLineParser {
 public:
  explicit ImportLineParser(std::string_view line)
      : line_(line.substr(0, std::min(line.find('\0'), kImportLineMax))) {}

  bool Good() const { return good_; }

  // Skips blanks, then consumes c; anything else (the end of the line included) is a fault.
  void ExpectChar(char c) {
    if (!good_) {
      return;
    }
    while (pos_ < line_.size() && line_[pos_] == kBlank) {
      ++pos_;
    }
    if (pos_ < line_.size() && line_[pos_] == c) {
      ++pos_;
    } else {
      good_ = false;
    }
  }

  // Takes the whole run of digits at the position (no blanks skipped; an empty run is 0) and
  // writes its value into field, right-aligned and padded with zeros. The value is that of the
  // whole run: leading zeros do not count, and a value above max is refused however long.
  void ReadNumberField(std::uint32_t min, std::uint32_t max, std::span<char> field) {
    if (!good_) {
      return;
    }
    std::uint32_t value = 0;
    bool tooLarge = false;
    for (; pos_ < line_.size() && IsDigit(line_[pos_]); ++pos_) {
      // Once above max, further digits only make it larger: stop counting before it can wrap.
      if (!tooLarge) {
        value = value * 10 + static_cast<std::uint32_t>(line_[pos_] - '0');
        tooLarge = value > max;
      }
    }
    if (tooLarge || value < min) {
      good_ = false;
      return;
    }
    for (std::size_t i = field.size(); i-- > 0;) {
      field[i] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
  }

  // Reads a quoted text up to its closing quote, which stays at the position for the ExpectChar
  // that follows. Two quotes in a row stand for one quote in the text. The text must fit field,
  // which it fills, padded with blanks.
  void ReadQuotedText(std::span<char> field) {
    if (!good_) {
      return;
    }
    std::size_t length = 0;
    for (;;) {
      // The characters up to the next quote are taken as they stand.
      const char* const from = line_.data() + pos_;
      const auto* quote = static_cast<const char*>(std::memchr(from, kQuote, line_.size() - pos_));
      if (quote == nullptr) {
        good_ = false;  // no closing quote
        return;
      }
      const auto run = static_cast<std::size_t>(quote - from);
      if (run > field.size() - length) {
        good_ = false;  // longer than the field
        return;
      }
      std::memcpy(field.data() + length, from, run);
      length += run;
      pos_ += run;
      if (pos_ + 1 == line_.size() || line_[pos_ + 1] != kQuote) {
        break;  // the closing quote
      }
      if (length == field.size()) {
        good_ = false;
        return;
      }
      field[length++] = kQuote;  // a doubled quote: one quote of the text
      pos_ += 2;
    }
    std::memset(field.data() + length, kBlank, field.size() - length);
  }

 private:
  std::string_view line_;
  std::size_t pos_ = 0;
  bool good_ = true;
};

}  // namespace

std::optional<TEventRecord> ParseImportLine(std::string_view line) {
  TEventRecord record = BlankEventRecord();
  ImportLineParser parser(line);
  parser.ExpectChar(kQuote);
  parser.ReadNumberField(1, 31, record.DayDigits);
  parser.ExpectChar('.');
  parser.ReadNumberField(1, 12, record.MonthDigits);
  parser.ExpectChar('.');
  parser.ReadNumberField(0, 2099, record.YearDigits);
  parser.ExpectChar(kQuote);
  parser.ExpectChar(';');
  parser.ExpectChar(kQuote);
  parser.ReadQuotedText(record.Name);
  parser.ExpectChar(kQuote);
  parser.ExpectChar(';');
  parser.ExpectChar(kQuote);
  parser.ReadQuotedText(record.Occasion);
  parser.ExpectChar(kQuote);
  // Whatever follows the closing quote of the event text is not looked at.
  if (!parser.Good()) {
    return std::nullopt;
  }
  return record;
}

}  // namespace jb
