// UTF-8 text made Windows-1252 for good: the code page's own characters, Latin letters without the
// diacritics it lacks, '?' for the rest, one byte for every character that takes a column.

#include "base/Transliterate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Cp1252.h"

namespace jb {
namespace {

// The strings hold raw bytes as hex escapes. A literal is split where the next letter is itself a
// hex digit: "\xBC" followed by d would be read as one longer escape, so "denscheid" starts a
// literal of its own.
struct Case {
  const char* what;
  std::string utf8;
  std::string cp1252;
};

// Runs both overloads on each row, so the reporting one is held to the same bytes as the plain
// one. The expectations do not abort, and a failing row therefore does not hide the ones behind
// it.
void ExpectAll(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252) << c.what;
    // The flag is only passed here; its value is checked in
    // TellsWhetherTheCodePageHeldEveryCharacter.
    bool changed = false;
    EXPECT_EQ(Utf8ToCp1252(c.utf8, changed), c.cp1252) << c.what << ", reporting";
  }
}

// From U+00A0 to U+00FF the byte equals the code point: C3 BC is U+00FC and becomes FC. The extras
// have to be looked up instead, as the euro sign E2 82 AC, which becomes 80.
TEST(Utf8ToCp1252, CharactersOfTheCodePageBecomeTheirBytes) {
  ExpectAll({
      {"ASCII and controls", "05 15 1950 Oma\t\r\n", "05 15 1950 Oma\t\r\n"},
      {"empty", "", ""},
      {"umlauts and sharp s",
       "J\xC3\xBCrgen M\xC3\xBCller-L\xC3\xBC"
       "denscheid Gr\xC3\xB6\xC3\x9F"
       "enwahn \xC3\x84\xC3\x96\xC3\x9C",
       "J\xFCrgen M\xFCller-L\xFC"
       "denscheid Gr\xF6\xDF"
       "enwahn \xC4\xD6\xDC"},
      {"Latin-1 from its first to its last",
       "\xC2\xA0\xC2\xA7\xC2\xB0\xC3\x80\xC3\x86\xC3\x98\xC3\xA5\xC3\xB1\xC3\xBF",
       "\xA0\xA7\xB0\xC0\xC6\xD8\xE5\xF1\xFF"},
      {"the code page's extras",
       "\xE2\x82\xAC \xC5\xA0 \xC5\xBD \xC5\x92 \xC5\xB8 \xC6\x92 \xE2\x80\x9E \xE2\x80\x9C "
       "\xE2\x80\x93 \xE2\x80\x94 \xE2\x80\xA6 \xE2\x84\xA2 \xE2\x80\xB0",
       "\x80 \x8A \x8E \x8C \x9F \x83 \x84 \x93 \x96 \x97 \x85 \x99 \x89"},
      {"C1 controls where the code page has no character", "\xC2\x81\xC2\x9D", "\x81\x9D"},
  });
}

// A letter loses only what the code page cannot hold. In the Polish row U+0141 becomes a plain L
// while the accented o beside it stays as F3, and in the Pinyin row U+01DA gives up its caron but
// keeps the diaeresis as FC.
TEST(Utf8ToCp1252, LatinLettersLoseTheDiacriticsTheCodePageLacks) {
  ExpectAll({
      {"Polish",
       "\xC5\x81\xC3\xB3"
       "d\xC5\xBA \xC5\x82\xC4\x85ka \xC5\x9Bwi\xC4\x99ty \xC5\xBC\xC3\xB3\xC5\x82w",
       "L\xF3"
       "dz laka swiety z\xF3lw"},
      {"Croatian and Czech",
       "\xC4\x90uro \xC4\x91"
       "a\xC4\x8D"
       "ak \xC4\x8C"
       "e\xC5\xA1ka \xC5\x98\xC3\xAD"
       "ha",
       "Duro dacak Ce\x9A"
       "ka R\xED"
       "ha"},
      {"Hungarian double acute", "\xC5\x90r\xC3\xBCl \xC5\x91z \xC5\xB0r \xC5\xB1r",
       "Or\xFCl oz Ur ur"},
      {"Romanian, both cedilla and comma below",
       "\xC4\x83\xC5\x9F\xC5\xA3 \xC8\x99\xC8\x9B \xC8\x98\xC8\x9A \xC3\xA2\xC3\xAE",
       "ast st ST \xE2\xEE"},
      {"Turkish", "\xC4\xB0stanbul \xC4\x9F\xC4\xB1", "Istanbul gi"},
      {"Latvian and Maltese", "\xC4\xA2\xC4\xB7\xC5\x86 \xC4\xA6\xC4\xA7", "Gkn Hh"},
      {"Pinyin with the diaeresis kept", "l\xC7\x9A n\xC7\x96 \xC7\x8E", "l\xFC n\xFC a"},
      {"Danish with acute", "\xC7\xBE\xC7\xBF \xC7\xBA", "\xD8\xF8 \xC5"},
      {"Vietnamese horn", "\xC6\xAF\xC6\xA1ng", "Uong"},
  });
}

// A combining mark joins the letter directly before it if the code page has the joined letter: u
// and CC 88 become the one byte FC. Otherwise the mark vanishes without a '?', and a zero-width
// space in between already prevents the join.
TEST(Utf8ToCp1252, WhatTakesNoColumnTakesNoByte) {
  ExpectAll({
      {"byte order mark",
       "\xEF\xBB\xBF"
       "05 15",
       "05 15"},
      {"zero-width space and joiner",
       "a\xE2\x80\x8B"
       "b\xE2\x80\x8D"
       "c",
       "abc"},
      {"combining diaeresis joins its letter", "Mu\xCC\x88ller A\xCC\x88rger",
       "M\xFCller \xC4rger"},
      {"combining acute, caron, cedilla, ring", "e\xCC\x81 s\xCC\x8C c\xCC\xA7 a\xCC\x8A",
       "\xE9 \x9A \xE7 \xE5"},
      {"a mark the code page has no letter for is left out", "L\xCC\x81 o\xCC\x8B", "L o"},
      {"a second mark on a joined letter is left out", "u\xCC\x88\xCC\x81", "\xFC"},
      {"a mark that begins the text", "\xCC\x88x", "x"},
      {"a mark behind a zero-width space is not the letter's", "u\xE2\x80\x8B\xCC\x88", "u"},
      {"variation selector after a symbol", "\xE2\x9D\xA4\xEF\xB8\x8F!", "?!"},
  });
}

// The count goes by characters, not bytes: the four bytes F0 9F 8E 82 give a single '?', so the
// columns behind them stay in place.
TEST(Utf8ToCp1252, EverythingElseIsOneQuestionMark) {
  ExpectAll({
      {"Greek and Cyrillic", "\xCE\xA9 \xD0\x96", "? ?"},
      {"CJK", "\xE6\x9D\xB1\xE4\xBA\xAC", "??"},
      {"four bytes", "Kuchen \xF0\x9F\x8E\x82!", "Kuchen ?!"},
      {"letters of Latin Extended-B without a base", "\xC6\x8F \xC7\x80", "? ?"},
      {"past Latin Extended-B", "\xC9\x90", "?"},
  });
}

// Each ill-formed sequence is one '?', and the bytes after it are read afresh.
TEST(Utf8ToCp1252, IllFormedSequencesAreOneQuestionMarkEach) {
  // A sequence that starts correctly but breaks off is one unit: E2 82 at the end gives one '?'.
  // Where the second byte can never follow the lead byte, the lead byte fails alone: in E0 80 AF
  // the 80 is not allowed after E0, so E0, 80 and AF give one '?' each.
  ExpectAll({
      {"stray continuation byte",
       "a\x80"
       "b",
       "a?b"},
      {"Windows-1252 umlaut", "J\xFCrgen", "J?rgen"},
      {"lead byte before ASCII", "\xC3x", "?x"},
      {"unfinished at the end", "ab\xE2\x82", "ab?"},
      {"unfinished before ASCII", "\xE2\x82x", "?x"},
      {"unfinished before a lead byte", "\xE2\x82\xC3\xBC", "?\xFC"},
      {"overlong two bytes", "\xC0\xAF", "??"},
      {"overlong three bytes", "\xE0\x80\xAF", "???"},
      {"surrogate", "\xED\xA0\x80", "???"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "????"},
      {"F5 and FF", "\xF5\xFF", "??"},
      {"four bytes cut after three", "\xF0\x9F\x8E", "?"},
  });
}

// Text that came from the code page goes back to the same bytes, every byte of it.
TEST(Utf8ToCp1252, InvertsCp1252ToUtf8) {
  // Holds all 256 byte values, NUL and the bytes without a character included, so the round trip
  // must neither stop at a NUL nor replace 81 or 9D.
  std::string all;
  for (int b = 0; b < 256; ++b) {
    all.push_back(static_cast<char>(b));
  }
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
}

// Every letter of Latin Extended-A and -B takes exactly one column.
TEST(Utf8ToCp1252, EveryLetterOfLatinExtendedIsOneByte) {
  // Only the length is checked over these 336 code points, so a '?' passes as well, as for U+018F,
  // which has no base letter.
  for (char32_t code = 0x0100; code <= 0x024F; ++code) {
    std::string utf8;
    AppendUtf8(utf8, code);
    EXPECT_EQ(Utf8ToCp1252(utf8).size(), 1u) << std::hex << static_cast<unsigned>(code);
  }
}

// Whether a text could be held as it is, as the import counts the names it had to change.
TEST(Utf8ToCp1252, TellsWhetherTheCodePageHeldEveryCharacter) {
  // Here changed is the expected answer. Dropping a byte order mark or a zero-width space does not
  // count as a change, but dropping a combining mark does, since the text then lacks something a
  // reader would see.
  struct Row {
    const char* what;
    std::string utf8;
    bool changed;
  };
  const std::vector<Row> rows = {
      {"ASCII", "Max Mustermann", false},
      {"umlauts of the code page", "J\xC3\xBCrgen Gro\xC3\x9F", false},
      {"the code page's extras", "\xC5\xA0koda \xE2\x82\xAC", false},
      {"a mark joined into its letter", "Mu\xCC\x88ller", false},
      {"the byte order mark and a zero-width space", "\xEF\xBB\xBFMa\xE2\x80\x8Bx", false},
      {"a letter without its diacritic", "\xC5\x81ukasz", true},
      {"a letter that is '?'", "\xCE\xA9mega", true},
      {"an ill-formed sequence", "J\xFCrgen", true},
      {"a mark the code page has no letter for", "L\xCC\x81", true},
      {"a mark that begins the text", "\xCC\x88x", true},
      {"empty", "", false},
  };
  for (const Row& row : rows) {
    // Starts as the opposite of the expected value, so the function has to write the flag in both
    // directions; a call that left it alone would fail every row.
    bool changed = !row.changed;
    Utf8ToCp1252(row.utf8, changed);
    EXPECT_EQ(changed, row.changed) << row.what;
  }
}

}  // namespace
}  // namespace jb
