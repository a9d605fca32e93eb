/*
 * Checks how UTF-8 is recognised in event files kept in Windows-1252 and how it is converted line
 * by line. IsUtf8Line judges one line, and it says yes only if the line has at least one
 * multi-byte sequence and no ill-formed one; plain ASCII is a no, since its bytes are the same in
 * both encodings. HoldsUtf8Lines tells whether a file's bytes contain such a line, and
 * ConvertUtf8Lines rewrites just those lines. One table drives both, so their verdicts must agree.
 */
#include "calendar/EventEncoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fakes/EventLine.h"

namespace jb {
namespace {

// Windows-1252 text fails because its high bytes seldom form a sequence: in "\xC4nderung" the C4
// would open a two-byte sequence, but n cannot continue it. One such byte is enough to refuse a
// line that also holds correct UTF-8.
TEST(IsUtf8Line, OnlyWellFormedMultiByteText) {
  struct Case {
    const char* name;
    std::string line;
    // Set when the line may have been cut off at its end, so that an unfinished last sequence does
    // not speak against UTF-8. It does not speak for it either: "Oma \xC3" has no complete
    // sequence and stays a no. E0 80 is refused even then, since no further byte could make it
    // valid.
    bool mayBeCut;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"plain ASCII", test::EventLine(5, 15, "1950", "Geburtstag", "Oma"), false, false},
      {"empty", "", false, false},
      {"Windows-1252 umlauts", test::EventLine(5, 15, "1950", "Geburtstag", "J\xFCrgen M\xFCller"),
       false, false},
      {"Windows-1252 capital umlaut before ASCII", "\xC4nderung", false, false},
      {"Windows-1252 euro sign", "\x80 5", false, false},
      {"UTF-8 umlaut", test::EventLine(5, 15, "1950", "Geburtstag", "J\xC3\xBCrgen"), false, true},
      {"UTF-8 in every column", "03 21 0000 Jubil\xC3\xA4um Gro\xC3\x9F\xC3\xA4", false, true},
      {"UTF-8 euro sign", "\xE2\x82\xAC 5", false, true},
      {"UTF-8 four bytes", "Kuchen \xF0\x9F\x8E\x82", false, true},
      {"UTF-8 byte order mark",
       "\xEF\xBB\xBF"
       "05 15 1950",
       false, true},
      {"UTF-8 beside a Windows-1252 umlaut", "J\xC3\xBCrgen und J\xFCrgen", false, false},
      {"stray continuation byte", "Oma \xA4", false, false},
      {"lead byte before ASCII", "\xC3x", false, false},
      {"overlong two bytes", "\xC0\xAF", false, false},
      {"overlong two bytes from C1", "\xC1\xBF", false, false},
      {"overlong three bytes", "\xE0\x80\xAF", false, false},
      {"overlong four bytes", "\xF0\x80\x80\xAF", false, false},
      {"surrogate", "\xED\xA0\x80", false, false},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", false, false},
      {"F5 lead", "\xF5\x80\x80\x80", false, false},
      {"last character of U+10FFFF", "\xF4\x8F\xBF\xBF", false, true},
      {"unfinished at the end", "J\xC3\xBCrgen \xC3", false, false},
      {"unfinished at the end of a cut line", "J\xC3\xBCrgen \xE2\x82", true, true},
      {"cut line whose only sequence is unfinished", "Oma \xC3", true, false},
      {"cut line with a bad second byte", "J\xC3\xBCrgen \xE0\x80", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsUtf8Line(c.line, c.mayBeCut), c.expected) << c.name;
  }
}

// The lines as the scan reads them; a line is converted when all of it is UTF-8, and only then.
TEST(ConvertUtf8Lines, ConvertsTheUtf8LinesAndKeepsEveryOtherByte) {
  struct Case {
    const char* name;
    std::string bytes;
    bool holds;
    std::string converted;  // empty: bytes as they are
  };
  // With 79 characters before it, the two bytes of the umlaut fall on columns 80 and 81, so a look
  // at the first 80 bytes alone would see only half of it.
  const std::string x79(79, 'x');
  // Lines end at CR LF, a lone CR or a lone LF, and each is judged by itself, so a file may mix
  // both encodings. A Ctrl-Z ends the text, and the bytes behind it are kept unconverted. A byte
  // order mark alone makes its line UTF-8 and is dropped.
  const std::vector<Case> cases = {
      {"ASCII", "05 15 1950 Geburtstag\r\n", false, ""},
      {"Windows-1252", "J\xFCrgen\r\nM\xFCller\r\n", false, ""},
      {"UTF-8 with every line end",
       "J\xC3\xBCrgen\r\nM\xC3\xBCller\nGr\xC3\xB6\xC3\x9F"
       "e\rEnde",
       true,
       "J\xFCrgen\r\nM\xFCller\nGr\xF6\xDF"
       "e\rEnde"},
      {"appended with echo to Windows-1252", "J\xFCrgen\r\nM\xC3\xBCller\n", true,
       "J\xFCrgen\r\nM\xFCller\n"},
      {"Windows-1252 appended to UTF-8", "M\xC3\xBCller\nJ\xFCrgen\n", true,
       "M\xFCller\nJ\xFCrgen\n"},
      {"UTF-8 beside a Windows-1252 umlaut in one line", "J\xC3\xBCrgen und J\xFCrgen\n", false,
       ""},
      {"nothing after a Ctrl-Z is a line",
       "Oma\r\n\x1A"
       "M\xC3\xBCller",
       false, ""},
      {"a Ctrl-Z ends a UTF-8 line",
       "M\xC3\xBCller\x1A"
       "Gr\xC3\xB6\xC3\x9F",
       true,
       "M\xFCller\x1A"
       "Gr\xC3\xB6\xC3\x9F"},
      {"byte order mark",
       "\xEF\xBB\xBF"
       "05 15 1950 Geburtstag\r\n",
       true, "05 15 1950 Geburtstag\r\n"},
      {"UTF-8 only behind column 80", x79 + "\xC3\xBC\r\n", true, x79 + "\xFC\r\n"},
      {"ill-formed behind column 80", x79 + "\xC3\xBC \xFC\r\n", false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HoldsUtf8Lines(c.bytes), c.holds) << c.name;
    // An empty expectation stands for unchanged bytes, so this table cannot describe an input that
    // converts to nothing.
    EXPECT_EQ(ConvertUtf8Lines(c.bytes), c.converted.empty() ? c.bytes : c.converted) << c.name;
  }
}

}  // namespace
}  // namespace jb
