/*
 * Checks the bytes BuildPrintStream makes from a list of events, chiefly where its pages break.
 * Events makes numbered records, and EventLine and EventLines write the lines the same numbers
 * should print as, so an expected stream is put together from Header, line ranges and the closing
 * pieces. The first page takes 54 events and the second 56 (55 to 110). Separate tests cover
 * unusual field contents and large page numbers.
 */
#include "exchange/PrintList.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/fakes/EventLine.h"
#include "tests/fakes/EventRecords.h"

namespace jb {
namespace {

using test::Record;

// As wide as the columns with their gaps: 10 + 2 + 36 + 2 + 32 = 82.
const std::string kDashes =
    std::string(10, '-') + "  " + std::string(36, '-') + "  " + std::string(32, '-') + "\r\n";
const std::string kFormFeed = "\f\r\n";
const std::string kEnd = "*** Ende der Liste ***\r\n";
const std::string kContinued = "Fortsetzung...\r\n";

std::string Header(int page) {
  return "Seite " + std::to_string(page) + "\r\n" + kDashes;
}

// Events numbered from 1, each of its own name, day and year.
std::vector<TEventRecord> Events(int count) {
  std::vector<TEventRecord> events;
  for (int i = 1; i <= count; ++i) {
    // i % 28 + 1 stays within 1 to 28, so the day exists in every month: event 27 gets 28 and
    // event 28 gets 01. EventLine repeats this formula and the year 1900 + i, and the two must be
    // changed together.
    const std::string day = (i % 28 + 1 < 10 ? "0" : "") + std::to_string(i % 28 + 1);
    events.push_back(
        Record("05", day, std::to_string(1900 + i), "Geburtstag", "Person " + std::to_string(i)));
  }
  return events;
}

// The printed line of Events' event i.
std::string EventLine(int i) {
  const std::string day = (i % 28 + 1 < 10 ? "0" : "") + std::to_string(i % 28 + 1);
  std::string name = "Person " + std::to_string(i);
  // Fills the name with blanks to its column; resize would cut a longer one, but "Person 111" has
  // only 10 characters.
  name.resize(36, ' ');
  std::string occasion = "Geburtstag";
  occasion.resize(32, ' ');
  return day + ".05." + std::to_string(1900 + i) + "  " + name + "  " + occasion + "\r\n";
}

// Both ends are included, so 55 to 110 gives 56 lines.
std::string EventLines(int from, int to) {
  std::string lines;
  for (int i = from; i <= to; ++i) {
    lines += EventLine(i);
  }
  return lines;
}

struct StreamCase {
  std::string name;
  int events;
  std::string stream;
  // A failing case is named by its name, not by its bytes.
  friend void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }
};

class BuildPrintStreamTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(BuildPrintStreamTest, GivesTheExactBytes) {
  const StreamCase& c = GetParam();
  const std::string stream = BuildPrintStream(Events(c.events));
  EXPECT_EQ(stream, c.stream);
  // Every line but the page numbers, the continuation, the end and the form feeds is as wide as
  // the dash line.
  for (std::size_t at = 0; at < stream.size();) {
    const std::size_t end = stream.find("\r\n", at);
    // Stops the test if bytes remain without a CR LF after them. Going on would be endless: npos +
    // 2 wraps round to 1 and the loop would start again near the beginning.
    ASSERT_NE(end, std::string::npos);
    const std::string line = stream.substr(at, end - at);
    // With position 0, rfind matches only at the start of the line, so this skips page lines of
    // any number.
    if (line.rfind("Seite ", 0) != 0 && line != "Fortsetzung..." && line != "\f" &&
        line != "*** Ende der Liste ***") {
      EXPECT_EQ(line.size(), 82u) << line;
    }
    at = end + 2;
  }
}

// Counts are chosen at the page edges. "Fortsetzung..." appears only when more events follow: with
// 55 it closes page 1, while with exactly 54 or 110 the page ends in a bare form feed and the end
// line follows without a header.
INSTANTIATE_TEST_SUITE_P(
    Counts, BuildPrintStreamTest,
    ::testing::Values(StreamCase{"NoEvents", 0, Header(1) + kEnd + kFormFeed},
                      // The first page is full: the end line stands alone on the next sheet.
                      StreamCase{"FullFirstPage", 54,
                                 Header(1) + EventLines(1, 54) + kFormFeed + kEnd + kFormFeed},
                      StreamCase{"OneOnTheSecondPage", 55,
                                 Header(1) + EventLines(1, 54) + kContinued + kFormFeed +
                                     Header(2) + EventLine(55) + kEnd + kFormFeed},
                      StreamCase{"FullSecondPage", 110,
                                 Header(1) + EventLines(1, 54) + kContinued + kFormFeed +
                                     Header(2) + EventLines(55, 110) + kFormFeed + kEnd +
                                     kFormFeed},
                      StreamCase{"ThirdPage", 111,
                                 Header(1) + EventLines(1, 54) + kContinued + kFormFeed +
                                     Header(2) + EventLines(55, 110) + kContinued + kFormFeed +
                                     Header(3) + EventLine(111) + kEnd + kFormFeed}),
    [](const auto& row) { return row.param.name; });

// A year of 0000 or of four blanks prints as blanks, but 0001 is printed as it stands. Quotes and
// bytes above 127 pass through unchanged.
TEST(BuildPrintStream, PrintsTheFieldsAsStored) {
  const std::vector<TEventRecord> events = {
      Record("12", "24", "0000", "Heiligabend", "Alle"),
      Record("01", "02", "    ", "Geb", "Peter \"Pit\""),
      Record("03", "04", "0001", "Gr\374\337e", "M\xFCller"),
  };
  const std::string stream = BuildPrintStream(events);
  std::string lines = stream.substr(Header(1).size());
  // Keeps just the three event lines, each 82 characters and CR LF, and drops the end of the list.
  lines.resize(3 * 84);
  EXPECT_EQ(lines, "24.12.      Alle" + std::string(32, ' ') + "  Heiligabend" +
                       std::string(21, ' ') + "\r\n" + "02.01.      Peter \"Pit\"" +
                       std::string(25, ' ') + "  Geb" + std::string(29, ' ') + "\r\n" +
                       "04.03.0001  M\xFCller" + std::string(30, ' ') + "  Gr\374\337e" +
                       std::string(27, ' ') + "\r\n");
}

TEST(PrintPageHeader, NumbersThePage) {
  EXPECT_EQ(PrintPageHeader(1), Header(1));
  // 40000 is more than a signed 16-bit number can hold (32767), so the page number must not be
  // narrowed to one.
  EXPECT_EQ(PrintPageHeader(40000), Header(40000));
}

}  // namespace
}  // namespace jb
