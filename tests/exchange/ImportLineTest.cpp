/*
 * Runs single import lines through ParseImportLine and compares the record it returns, byte for
 * byte, with one laid out by EventLine; a row without a record expects the line to be refused.
 * LineCases builds the table, and one parameterised test runs once for each row. The two sides
 * order their parts differently: a line holds day.month.year, name and occasion, while EventLine
 * takes month, day, year, occasion and name, so 07.03.1955 stands against "03", "07", "1955".
 */
#include "exchange/ImportLine.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fakes/EventLine.h"
#include "tests/fakes/EventRecords.h"

namespace jb {
namespace {

using test::EventLine;

struct LineCase {
  std::string name;
  std::string line;
  std::optional<std::string> record;  // the 82 bytes it gives; nothing when malformed
  // A failing case is named by its name, not by its bytes.
  friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }
};

// A well-formed line of 22 characters, for the cases about what surrounds it.
const std::string kShortLine = R"("1.1.2000";"Max";"Geb")";
const std::string kShortRecord = EventLine("01", "01", "2000", "Geb", "Max");

// Puts the texts between the quotes as they are and doubles nothing. A case that wants a quote
// inside a text passes it already doubled, as in Peter ""Pit"" Pan.
std::string Line(std::string date, std::string name, std::string occasion) {
  return "\"" + date + "\";\"" + name + "\";\"" + occasion + "\"";
}

// A short or empty year is filled up with zeros, so 95 gives 0095 and an empty one 0000, but an
// empty day or month refuses the line. 65537 is 65536 + 1: cut to 16 bits it would be the year 1
// and pass, so the range has to be tested on the uncut number.
std::vector<LineCase> LineCases() {
  // The widest name that fits. The width counts after a doubled quote has become one: 35 letters
  // and "" make 36 characters and fit, 36 letters and "" make 37 and refuse the line.
  const std::string name36(36, 'N');
  // The widest occasion. One letter more refuses the whole line; the text is not cut to fit.
  const std::string occasion32(32, 'E');
  // Inputs with a NUL in them pass their length, because a string made from a bare literal would
  // end at the NUL. The octal escapes in Gr\374\337e end after three digits, whereas \xDF would
  // take the following e as one more hex digit. The length limit counts leading blanks too: 233 of
  // them and the 22 characters of kShortLine make 255 and pass, one more is refused.
  return {
      {"DayFirstWithLeadingZeros", Line("07.03.1955", "Max", "Geburtstag"),
       EventLine("03", "07", "1955", "Geburtstag", "Max")},
      {"OneDigitDayAndMonth", Line("7.3.1955", "Max", "Geburtstag"),
       EventLine("03", "07", "1955", "Geburtstag", "Max")},
      {"HighestValues", Line("31.12.2099", "Max", "Geb"),
       EventLine("12", "31", "2099", "Geb", "Max")},
      {"DayNotCheckedAgainstTheMonth", Line("31.2.1990", "Max", "Geb"),
       EventLine("02", "31", "1990", "Geb", "Max")},
      {"BytesAsTheyStand", Line("1.1.2000", "M\xFCller", "Gr\374\337e"),
       EventLine("01", "01", "2000", "Gr\374\337e", "M\xFCller")},

      {"Name36", Line("1.1.2000", name36, "Geb"), EventLine("01", "01", "2000", "Geb", name36)},
      {"Name37", Line("1.1.2000", name36 + "N", "Geb"), std::nullopt},
      {"Occasion32", Line("1.1.2000", "Max", occasion32),
       EventLine("01", "01", "2000", occasion32, "Max")},
      {"Occasion33", Line("1.1.2000", "Max", occasion32 + "E"), std::nullopt},
      {"DoubledQuoteCountsOnce", Line("1.1.2000", std::string(35, 'N') + "\"\"", "Geb"),
       EventLine("01", "01", "2000", "Geb", std::string(35, 'N') + "\"")},
      {"DoubledQuoteOverTheWidth", Line("1.1.2000", name36 + "\"\"", "Geb"), std::nullopt},
      {"DoubledQuotesInside", Line("1.1.2000", "Peter \"\"Pit\"\" Pan", "\"\"Fest\"\""),
       EventLine("01", "01", "2000", "\"Fest\"", "Peter \"Pit\" Pan")},
      {"EmptyTexts", Line("1.1.2000", "", ""), EventLine("01", "01", "2000", "", "")},
      {"LeadingBlanksOfATextKept", Line("1.1.2000", "  Max", " Geb "),
       EventLine("01", "01", "2000", " Geb", "  Max")},

      {"Day0", Line("0.1.2000", "Max", "Geb"), std::nullopt},
      {"Day32", Line("32.1.2000", "Max", "Geb"), std::nullopt},
      {"Month0", Line("1.0.2000", "Max", "Geb"), std::nullopt},
      {"Month13", Line("1.13.2000", "Max", "Geb"), std::nullopt},
      {"Year2100", Line("1.1.2100", "Max", "Geb"), std::nullopt},
      {"Year0", Line("1.1.0", "Max", "Geb"), EventLine("01", "01", "0000", "Geb", "Max")},
      {"EmptyYear", Line("1.1.", "Max", "Geb"), EventLine("01", "01", "0000", "Geb", "Max")},
      {"TwoDigitYearNotExpanded", Line("1.2.95", "Max", "Geb"),
       EventLine("02", "01", "0095", "Geb", "Max")},
      {"EmptyDay", Line(".1.2000", "Max", "Geb"), std::nullopt},
      {"EmptyMonth", Line("1..2000", "Max", "Geb"), std::nullopt},
      {"LetterInTheYear", Line("1.1.2O00", "Max", "Geb"), std::nullopt},
      {"TwoHundredLeadingZeros", Line(std::string(200, '0') + "7.3.1955", "Max", "Geb"),
       EventLine("03", "07", "1955", "Geb", "Max")},
      // Cut to 32 or 64 bits these would be day 1; the value of the whole run is far too large.
      {"DayWrappingAt32Bits", Line("4294967297.1.2000", "Max", "Geb"), std::nullopt},
      {"DayWrappingAt64Bits", Line("18446744073709551617.1.2000", "Max", "Geb"), std::nullopt},
      {"YearWrappingAt16Bits", Line("1.1.65537", "Max", "Geb"), std::nullopt},

      {"BlanksWhereAllowed", R"(   "1 .2 .1955 " ; "Max" ; "Geb")",
       EventLine("02", "01", "1955", "Geb", "Max")},
      {"BlankAfterTheOpeningQuote", Line(" 1.2.1955", "Max", "Geb"), std::nullopt},
      {"BlankAfterTheFirstStop", Line("1. 2.1955", "Max", "Geb"), std::nullopt},
      {"BlankAfterTheSecondStop", Line("1.2. 1955", "Max", "Geb"), std::nullopt},
      {"TabBeforeTheFirstQuote", "\t" + kShortLine, std::nullopt},
      {"TabInsideANameKept", Line("1.1.2000", "Max\tMoritz", "Geb"),
       EventLine("01", "01", "2000", "Geb", "Max\tMoritz")},
      {"CommaForSemicolon", R"("1.1.2000","Max";"Geb")", std::nullopt},
      {"NoClosingQuote", R"("1.1.2000";"Max";"Geb)", std::nullopt},
      {"NoEventText", R"("1.1.2000";"Max")", std::nullopt},

      {"FourthFieldIgnored", kShortLine + R"(;"noch etwas")", kShortRecord},
      {"AnythingAfterTheLastQuoteIgnored", kShortLine + "\x01 \"\"\"", kShortRecord},
      {"NulAfterTheLastQuote", kShortLine + std::string("\0;\"x", 4), kShortRecord},
      {"NulInsideTheName", std::string("\"1.1.2000\";\"Ma\0x\";\"Geb\"", 23), std::nullopt},
      {"NulBeforeTheLastQuote", std::string("\"1.1.2000\";\"Max\";\"Geb\0\"", 23), std::nullopt},

      {"Line255", std::string(233, ' ') + kShortLine, kShortRecord},
      {"Line256", std::string(234, ' ') + kShortLine, std::nullopt},
      {"EmptyLine", "", std::nullopt},
      {"BlanksOnly", "   ", std::nullopt},
  };
}

class ParseImportLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ParseImportLineTest, GivesTheRecordOrRefusesTheLine) {
  const LineCase& c = GetParam();
  const std::optional<TEventRecord> record = ParseImportLine(c.line);
  if (!c.record) {
    // The text after << is evaluated only when the expectation fails, that is when there is a
    // record to dereference.
    EXPECT_FALSE(record.has_value()) << test::Bytes(*record);
    return;
  }
  // Must be an ASSERT: it leaves the test before the next line dereferences an empty optional.
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(test::Bytes(*record), *c.record);
}

// The row's name becomes part of the test's name, so it has to be unique in the table and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Lines, ParseImportLineTest, ::testing::ValuesIn(LineCases()),
                         [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace jb
