/*
 * Checks the text rules for event fields and lines: cutting a name's blanks, casing an occasion,
 * telling a plural name, and warning about control characters. The first three tests run tables of
 * inputs through functions that only return a value. The CheckEventLine tests instead record boxes
 * and beeps in ScriptedBoxes and pass a LineWarnings that carries earlier warnings from one call
 * to the next, so a fresh one starts a new run.
 */
#include "calendar/EventText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fakes/EventLine.h"
#include "tests/fakes/FakePlatform.h"

namespace jb {
namespace {

using test::Padded;

TEST(TrimName, CutsTrailingBlanksOnly) {
  struct Case {
    std::string name;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"Oma", "Oma"},
      {"  Oma", "  Oma"},              // leading blanks stay
      {"Oma und Opa", "Oma und Opa"},  // inner blanks stay
      {"Oma\t", "Oma\t"},              // only the blank counts
      {"", std::string(36, ' ')},      // all blanks: the whole field
      {std::string(36, 'x'), std::string(36, 'x')},
      {"J\xFCrgen", "J\xFCrgen"},
  };
  for (const auto& c : cases) {
    // Padding to 36 gives the function a full fixed-width field; the quotes make blanks at either
    // end visible when a case fails.
    EXPECT_EQ(TrimName(Padded(c.name, 36)), c.expected) << '"' << c.name << '"';
  }
}

// The result also loses its trailing blanks, unless the field is all blanks, which comes back at
// its full 32.
TEST(NormalizeEvent, CapitalisesTheFirstWordOnly) {
  struct Case {
    std::string occasion;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"geburtstag", "Geburtstag"},
      {"GEBURTSTAG", "Geburtstag"},
      {"HOCHZEITSTAG der Eltern", "Hochzeitstag der Eltern"},
      {"tag der \xC4RZTE", "Tag der \xC4RZTE"},  // "tag der ÄRZTE"
      {"\xC4RZTETAG", "\xC4rztetag"},            // "ÄRZTETAG": Ä stays, the rest goes down
      {"\xE4rzte", "\xE4rzte"},                  // no umlaut is raised
      {"50-JAHR-FEIER", "50-jahr-feier"},
      {"x", "X"},
      {"A\xC0\xDE\xD7Y", "A\xE0\xFE\xD7y"},  // 192 and 222 go down, 215 is no letter
      {"GRO\xDF", "Gro\xDF"},                // 223 is no capital
      {" GEBURTSTAG", " geburtstag"},        // a blank in the first place ends no word
      {"", std::string(32, ' ')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NormalizeEvent(Padded(c.occasion, 32)), c.expected) << '"' << c.occasion << '"';
  }
}

// The word "und" counts in any case but needs a blank on both sides; "alle" needs to stand first
// with a blank after it, which is why "Allerlei" and a bare "Alle" are no plurals.
TEST(IsPlural, UndInsideOrAlleAtTheStart) {
  struct Case {
    std::string name;
    bool plural;
  };
  const std::vector<Case> cases = {
      {"Oma und Opa", true}, {"Oma UND Opa", true},
      {"Oma Und Opa", true}, {"Alle Kinder", true},
      {"alle Enkel", true},  {"ALLE Enkel", true},
      {"Oma & Opa", false},  {"Oma-und-Opa", false},
      {"Oma und", false},  // the name is trimmed, so " und " cannot end it
      {"Alle", false},       {"Allerlei G\xE4ste", false},
      {"Tante Alle", false}, {std::string(36, ' '), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsPlural(c.name), c.plural) << '"' << c.name << '"';
  }
}

TEST(CheckEventLine, OneBoxPerControlCharacter) {
  struct Case {
    std::string line;
    int boxes;
    std::string text;
  };
  using namespace std::string_literals;
  // The s suffix keeps the bytes behind the NUL, which a plain literal would lose. That line holds
  // two control characters, the NUL and the tab, hence two boxes.
  const std::vector<Case> cases = {
      {"03 07 1915 Geburtstag                       Oma", 0, ""},
      {"03 07 1915 Geburtstag\tOma", 1, "03 07 1915 Geburtstag\tOma"},
      {"a\tb\tc\t", 3, "a\tb\tc\t"},
      {"ab\0cd\t"s, 2, "ab"},  // the text ends at the first NUL
      {"x\x1Fy", 1, "x\x1Fy"},
      {"\x80\xE4\xFF", 0, ""},  // codes from 128 up are ordinary characters
  };
  for (const auto& c : cases) {
    test::ScriptedBoxes boxes;
    LineWarnings warned;
    CheckEventLine(c.line, boxes, warned);
    // Both counts are asserted, since the loop below uses one index for boxes and beeps.
    ASSERT_EQ(boxes.boxes.size(), static_cast<std::size_t>(c.boxes)) << c.line;
    ASSERT_EQ(boxes.beeps.size(), static_cast<std::size_t>(c.boxes)) << c.line;
    for (std::size_t i = 0; i < boxes.boxes.size(); ++i) {
      EXPECT_EQ(boxes.beeps[i], BeepKind::Question);
      EXPECT_EQ(boxes.boxes[i],
                (test::ScriptedBoxes::Box{BoxOwner::Focus, c.text,
                                          "   ***   Fehler in \\EREIGNIS.DAT ( Tabulator ?)   ***",
                                          BoxButtons::Ok}));
    }
  }
}

TEST(CheckEventLine, FindsEveryControlCharacterWhereverItStands) {
  for (int code = 0; code < 256; ++code) {
    // Lengths just below, at and above 8, and one past 16, would expose a scan that goes wrong at
    // the edge of an eight-byte block.
    for (std::size_t length : {1u, 7u, 8u, 9u, 17u, 80u}) {
      for (std::size_t at = 0; at < length; ++at) {
        std::string line(length, code == 'a' ? 'b' : 'a');
        line[at] = static_cast<char>(code);
        test::ScriptedBoxes boxes;
        // Needs to be new in each round: a shared one would soon reach the box limit and hide
        // later characters.
        LineWarnings warned;
        CheckEventLine(line, boxes, warned);
        ASSERT_EQ(boxes.boxes.size(), code < 32 ? 1u : 0u)
            << "code " << code << " at " << at << " of " << length;
      }
    }
  }
}

TEST(CheckEventLine, WarnsAboutTheSameBytesOnlyOnce) {
  test::ScriptedBoxes boxes;
  LineWarnings warned;
  CheckEventLine("a\tb", boxes, warned);
  CheckEventLine("a\tb", boxes, warned);
  EXPECT_EQ(boxes.boxes.size(), 1u);
  CheckEventLine("a\tc", boxes, warned);  // other bytes are warned about
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[1].text, "a\tc");
}

TEST(CheckEventLine, AfterTwentyBoxesInARunFurtherCharactersCountAsWarnedWithoutABox) {
  test::ScriptedBoxes boxes;
  LineWarnings warned;
  // Runs one short of the limit, with a different text each time so that no line counts as a
  // repeat: 19 lines, 19 boxes.
  for (int i = 1; i < kMaxLineWarnings; ++i)
    CheckEventLine("Zeile " + std::to_string(i) + "\t", boxes, warned);
  ASSERT_EQ(boxes.boxes.size(), 19u);
  // The line of three tabs gets the twentieth box, and no more.
  CheckEventLine("a\tb\tc\t", boxes, warned);
  ASSERT_EQ(boxes.boxes.size(), 20u);
  EXPECT_EQ(boxes.boxes.back().text, "a\tb\tc\t");
  // A text not seen before gets no box either once the limit of 20 is reached.
  CheckEventLine("neu\t", boxes, warned);
  CheckEventLine("a\tb\tc\t", boxes, warned);
  EXPECT_EQ(boxes.boxes.size(), 20u);
  EXPECT_EQ(boxes.beeps.size(), 20u);
}

}  // namespace
}  // namespace jb
