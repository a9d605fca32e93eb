// The search's case folding and its match within one record's line.

#include "editor/EventSearch.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/fakes/EventLine.h"

namespace jb::test {
namespace {

TEST(LowerChar, FoldsAToZAndTheThreeUmlautsOnly) {
  EXPECT_EQ(LowerChar('A'), 'a');
  EXPECT_EQ(LowerChar('Z'), 'z');
  EXPECT_EQ(LowerChar('a'), 'a');
  EXPECT_EQ(LowerChar('@'), '@');
  EXPECT_EQ(LowerChar('['), '[');
  EXPECT_EQ(LowerChar('\xC4'), '\xE4');  // Ä
  EXPECT_EQ(LowerChar('\xD6'), '\xF6');  // Ö
  EXPECT_EQ(LowerChar('\xDC'), '\xFC');  // Ü
  EXPECT_EQ(LowerChar('\xDF'), '\xDF');  // ß
  EXPECT_EQ(LowerChar('\xC9'), '\xC9');  // É stays
  EXPECT_EQ(LowerChar('\xE4'), '\xE4');
}

TEST(LowerChar, ChangesNoOtherByte) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const bool folds = (b >= 'A' && b <= 'Z') || b == 0xC4 || b == 0xD6 || b == 0xDC;
    EXPECT_EQ(LowerChar(c), folds ? static_cast<char>(b + 32) : c) << b;
  }
}

TEST(SearchKey, FoldsEveryByteOfTheTerm) {
  EXPECT_EQ(SearchKey("MAX \xC4rzte Strau\xDF"), "max \xE4rzte strau\xDF");
  EXPECT_EQ(SearchKey(""), "");
}

const std::string kLine = EventLine("03", "07", "1950", "Hochzeitstag", "\xC4RZTE und MAX");

struct MatchCase {
  const char* term;  // as typed; the search folds it
  bool found;
};

const MatchCase kMatches[] = {
    {"03 07", true},                               // at the start
    {"max", true},                                 // the record's capitals fold
    {"MAX", true},                                 // and so do the term's
    {"\xE4rzte", true},                            // the umlauts on either side
    {"\xC4RZTE", true},  {"1950 hochzeit", true},  // across the borders of the columns
    {"max      ", true},                           // the name's trailing blanks
    {" ", true},         {"", true},               // the empty term is in every line
    {"maxi", false},                               // one letter more than the line holds
    {"arzte", false},                              // an umlaut is no plain vowel
    {"1951", false},
};

TEST(LineHoldsKey, FindsTheFoldedTermAnywhereInTheLine) {
  for (const MatchCase& c : kMatches) {
    SCOPED_TRACE(std::string("term \"") + c.term + "\"");
    EXPECT_EQ(LineHoldsKey(kLine, SearchKey(c.term)), c.found);
  }
}

TEST(LineHoldsKey, TheLastColumnsCountAndNothingBeyondTheLine) {
  const std::string line = EventLine("03", "07", "1950", "Geburtstag", std::string(35, 'x') + "Q");
  EXPECT_TRUE(LineHoldsKey(line, SearchKey("xq\r\n")));     // up to the line's last byte
  EXPECT_TRUE(LineHoldsKey(line, SearchKey(line)));         // the whole line
  EXPECT_FALSE(LineHoldsKey(line, SearchKey(line + "x")));  // longer than the line
}

}  // namespace
}  // namespace jb::test
