#include "exchange/PrintList.h"

namespace jb {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
// Every event line is as wide as the dash line.
constexpr std::size_t kPrintLineWidth = kDashLine.size();
static_assert(kPrintLineWidth == 82);

template <std::size_t N>
std::string_view FieldOf(const std::array<char, N>& field) {
  return {field.data(), N};
}

void AppendEventLine(const TEventRecord& record, std::string& out) {
  out.append(FieldOf(record.DayDigits));
  out += '.';
  out.append(FieldOf(record.MonthDigits));
  out += '.';
  // No year known: the columns stay empty rather than show 0000.
  const std::string_view year = FieldOf(record.YearDigits);
  out.append(year == "0000" ? std::string_view("    ") : year);
  out += "  ";
  out.append(FieldOf(record.Name));
  out += "  ";
  out.append(FieldOf(record.Occasion));
  out.append(kLineEnd);
}

// The page counters of one print run.
class PrintRun {
 public:
  explicit PrintRun(std::string& out) : out_(out) {}

  void PrintPageHeader() {
    ++pageNumber_;
    out_.append(jb::PrintPageHeader(pageNumber_));
    ++pageLine_;
  }

  void PrintEvent(const TEventRecord& record, bool moreFollow) {
    AppendEventLine(record, out_);
    ++pageLine_;
    if (pageLine_ >= kPageLineLimit) {
      if (moreFollow) {
        out_.append(kContinuedLine);
        out_.append(kLineEnd);
      }
      out_.append(kFormFeedLine);
      if (moreFollow) {
        PrintPageHeader();
      }
      pageLine_ = 0;
    }
  }

 private:
  std::string& out_;
  int pageNumber_ = 0;
  int pageLine_ = 1;
};

}  // namespace

std::string PrintPageHeader(int pageNumber) {
  std::string header(kPageWord);
  header += std::to_string(pageNumber);
  header.append(kLineEnd);
  header.append(kDashLine);
  header.append(kLineEnd);
  return header;
}

std::string BuildPrintStream(std::span<const TEventRecord> records) {
  std::string out;
  // The event lines, and a header and a page end for every page.
  out.reserve(records.size() * (kPrintLineWidth + kLineEnd.size()) +
              (records.size() / (kPageLineLimit - 2) + 1) * (2 * kPrintLineWidth) +
              kEndOfListLine.size() + 8);
  PrintRun run(out);
  run.PrintPageHeader();
  for (std::size_t i = 0; i < records.size(); ++i) {
    run.PrintEvent(records[i], i + 1 < records.size());
  }
  out.append(kEndOfListLine);
  out.append(kLineEnd);
  out.append(kFormFeedLine);
  return out;
}

}  // namespace jb
