/*
 * Compares the text that FormatExportLine makes of a fixed-width event record with lines written
 * out by hand. A table pairs records with their expected lines and one parameterised test runs
 * through it. Two single tests cover the longest line, read back through ParseImportLine, and the
 * trimming in QuoteText. Records are built by test::Record, and WithByte then plants bytes at
 * chosen columns. The cases share no state, so rows can be added or moved freely.
 */
#include "exchange/ExportLine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "exchange/ImportLine.h"
#include "tests/fakes/EventLine.h"
#include "tests/fakes/EventRecords.h"

namespace jb {
namespace {

using test::Record;

struct ExportCase {
  std::string name;
  TEventRecord record;
  std::string line;
  // A failing case is named by its name, not by its bytes.
  friend void PrintTo(const ExportCase& c, std::ostream* os) { *os << c.name; }
};

// Columns count from 1, as in the record layout: month 1-2, day 4-5, year 7-10, event text 12-43,
// name 45-80. Column 46 is thus the second letter of the name, and "Max" becomes "M x". The record
// is taken by value, so the shared base record stays as it was and calls can be nested.
TEventRecord WithByte(TEventRecord record, std::size_t column, char byte) {
  reinterpret_cast<char*>(&record)[column - 1] = byte;
  return record;
}

std::vector<ExportCase> ExportCases() {
  const std::string name36(36, 'N');
  const std::string occasion32(32, 'E');
  const TEventRecord max = Record("03", "07", "1955", "Geburtstag", "Max");
  return {
      {"DayFirstInTenCharacters", max, R"("07.03.1955";"Max";"Geburtstag")"},
      {"YearZeroAsStored", Record("12", "24", "0000", "Heiligabend", "Alle"),
       R"("24.12.0000";"Alle";"Heiligabend")"},
      {"DateCopiedWithoutTest", Record("1x", "  ", "    ", "Geb", "Max"),
       R"("  .1x.    ";"Max";"Geb")"},
      {"OneLetterKeepsOneBlank", Record("01", "01", "2000", "Geb", "M"),
       R"("01.01.2000";"M ";"Geb")"},
      {"BlankNameAsTwoBlanks", Record("01", "01", "2000", "Geb", ""), R"("01.01.2000";"  ";"Geb")"},
      {"FullWidthsWhole", Record("01", "01", "2000", occasion32, name36),
       "\"01.01.2000\";\"" + name36 + "\";\"" + occasion32 + "\""},
      {"LeadingAndInnerBlanksKept", Record("01", "01", "2000", "Geb", "  Max  Moritz"),
       R"("01.01.2000";"  Max  Moritz";"Geb")"},
      {"QuotesDoubled", Record("01", "01", "2000", "\"Fest\"", "Peter \"Pit\" Pan"),
       R"("01.01.2000";"Peter ""Pit"" Pan";"""Fest""")"},
      {"TrailingTabKept", Record("01", "01", "2000", "Geb", "Max\t"),
       "\"01.01.2000\";\"Max\t\";\"Geb\""},
      {"NulsAfterTheNameAreBlanks", WithByte(WithByte(max, 48, '\0'), 80, '\0'),
       R"("07.03.1955";"Max";"Geburtstag")"},
      {"NulInsideTheNameIsABlank", WithByte(max, 46, '\0'), R"("07.03.1955";"M x";"Geburtstag")"},
      {"NulInTheEventText", WithByte(max, 14, '\0'), R"("07.03.1955";"Max";"Ge urtstag")"},
      {"NulInTheDate", WithByte(max, 4, '\0'), R"(" 7.03.1955";"Max";"Geburtstag")"},
      // A Ctrl-Z would end the file for the import, which would then refuse it whole.
      {"CtrlZInsideTheNameIsABlank", WithByte(max, 46, '\x1A'),
       R"("07.03.1955";"M x";"Geburtstag")"},
      {"CtrlZAfterTheNameIsABlank", WithByte(max, 48, '\x1A'),
       R"("07.03.1955";"Max";"Geburtstag")"},
      {"CtrlZInTheEventText", WithByte(max, 14, '\x1A'), R"("07.03.1955";"Max";"Ge urtstag")"},
      {"CtrlZInTheDate", WithByte(max, 8, '\x1A'), R"("07.03.1 55";"Max";"Geburtstag")"},
      {"CtrlZBesideAQuote", WithByte(WithByte(max, 12, '"'), 13, '\x1A'),
       R"("07.03.1955";"Max";""" burtstag")"},
  };
}

class FormatExportLineTest : public ::testing::TestWithParam<ExportCase> {};

TEST_P(FormatExportLineTest, WritesTheLine) {
  EXPECT_EQ(FormatExportLine(GetParam().record), GetParam().line);
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Records, FormatExportLineTest, ::testing::ValuesIn(ExportCases()),
                         [](const auto& row) { return row.param.name; });

TEST(FormatExportLine, TheLongestLineHas154CharactersAndReadsBack) {
  // Texts of nothing but quotes double in length: 12 for the quoted date, 2 + 72 for the name, 2 +
  // 64 for the event text and 2 semicolons make 154.
  const TEventRecord quotes =
      Record("02", "29", "2000", std::string(32, '"'), std::string(36, '"'));
  const std::string line = FormatExportLine(quotes);
  EXPECT_EQ(line.size(), kExportLineMax);
  EXPECT_EQ(line.size(), 154u);
  const std::optional<TEventRecord> back = ParseImportLine(line);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(test::Bytes(*back), test::Bytes(quotes));
}

TEST(QuoteText, KeepsAtLeastTwoCharacters) {
  EXPECT_EQ(QuoteText("M   "), "M ");
  EXPECT_EQ(QuoteText("    "), "  ");
  EXPECT_EQ(QuoteText("ab  "), "ab");
  // The quote counts as one of the two characters kept and is doubled in the result, which is
  // therefore three characters long.
  EXPECT_EQ(QuoteText("a\"  "), "a\"\"");
}

}  // namespace
}  // namespace jb
