/*
 * Checks the sentence WriteEventSentence writes for one event: singular or plural verb, time
 * phrase, ordinal, and the melody queued with it. The tests are tables of cases that all go
 * through ExpectSentences, which starts a new harness for each case on 15 June 1995. It writes the
 * header, then the sentence, then closes the announcement by a scan, and this order matters
 * because the sentence is found by skipping the header's lines.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/announce/AnnounceHarness.h"

namespace jb {
namespace {

using test::Stamp;

template <std::size_t N>
std::array<char, N> Field(std::string text) {
  // Pads a short text with blanks and cuts a long one, so the copy below fills the field exactly:
  // "Oma" in a field of 36 gets 33 blanks.
  text.resize(N, ' ');
  std::array<char, N> field;
  std::copy(text.begin(), text.end(), field.begin());
  return field;
}

// The day offset d is negative for the past, 0 for today and positive for the future. The year is
// text because the tests also pass blanks and characters that are no digits.
struct SentenceCase {
  std::string name;
  std::string occasion;
  std::string year;
  int d;
  std::string sentence;
  std::vector<int> melodies;
};

// The sentence line that WriteEventSentence appends after the header, in a year-1995 announcement.
void ExpectSentences(const std::vector<SentenceCase>& cases) {
  for (const auto& c : cases) {
    test::AnnounceHarness h(Stamp(1995, 6, 15, 10, 0, 4));
    h.announcer->WriteHeader();
    h.announcer->WriteEventSentence(Field<36>(c.name), Field<32>(c.occasion), Field<4>(c.year),
                                    static_cast<std::int16_t>(c.d));
    h.announcer->ScanEvents();  // with no EREIGNIS.DAT it only closes the announcement
    const std::string written = h.Announcement();
    // What follows the header's two lines and its empty line.
    std::size_t headerSize = 0;
    // Each round moves to just behind the next CR LF, so after three rounds headerSize is the
    // index of the sentence's first character.
    for (int line = 0; line < 3; ++line) {
      headerSize = written.find("\r\n", headerSize) + 2;
    }
    EXPECT_EQ(written.substr(headerSize), c.sentence + "\r\n\r\n")
        << c.name << " / " << c.occasion << " / " << c.year << " / " << c.d;
    EXPECT_EQ(h.melodies.played, c.melodies) << c.sentence;
    EXPECT_TRUE(h.state.EventPending);
  }
}

// The ordinal is 1995 minus the year: 1915 gives 80sten. The occasion comes out with a capital and
// small letters however it was typed, and a name with "und" or a leading "Alle" takes the plural.
TEST(WriteEventSentence, ExamplesOfTheAnnouncement) {
  ExpectSentences({
      {"Oma", "geburtstag", "1915", 0, "Oma hat heute 80sten Geburtstag.", {4}},
      {"Oma und Opa",
       "Hochzeitstag",
       "1955",
       3,
       "Oma und Opa haben in  3 Tagen 40sten Hochzeitstag.",
       {6}},
      {"Oma", "Geburtstag", "1915", -1, "Oma hatte gestern 80sten Geburtstag.", {7}},
      {"Alle Kinder", "Schulfest", "0000", -12, "Alle Kinder hatten vor 12 Tagen Schulfest.", {6}},
      {"Opa", "NAMENSTAG", "1994", 1, "Opa hat morgen ersten Namenstag.", {7}},
  });
}

// The number of days is padded to two places, hence the double blank in "in  5", while 100 is not
// cut. Tomorrow and yesterday play melody 7, days further off 6. An empty name keeps all its 36
// blanks.
TEST(WriteEventSentence, TimePhrases) {
  ExpectSentences({
      {"Eva", "Fest", "0000", 5, "Eva hat in  5 Tagen Fest.", {6}},
      {"Eva", "Fest", "0000", 10, "Eva hat in 10 Tagen Fest.", {6}},
      {"Eva", "Fest", "0000", 100, "Eva hat in 100 Tagen Fest.", {6}},
      {"Eva", "Fest", "0000", 2, "Eva hat in  2 Tagen Fest.", {6}},
      {"Eva", "Fest", "0000", -2, "Eva hatte vor  2 Tagen Fest.", {6}},
      {"Eva", "Fest", "0000", -7, "Eva hatte vor  7 Tagen Fest.", {6}},
      {"Eva", "Fest", "0000", -365, "Eva hatte vor 365 Tagen Fest.", {6}},
      {"Eva und Tom", "Fest", "0000", 1, "Eva und Tom haben morgen Fest.", {7}},
      {"Eva und Tom", "Fest", "0000", 0, "Eva und Tom haben heute Fest.", {0}},
      {"Eva und Tom", "Fest", "0000", -1, "Eva und Tom hatten gestern Fest.", {7}},
      {"alle Enkel", "Fest", "0000", 4, "alle Enkel haben in  4 Tagen Fest.", {6}},
      {"Alle Enkel", "Fest", "0000", -4, "Alle Enkel hatten vor  4 Tagen Fest.", {6}},
      {"", "Fest", "0000", 0, std::string(36, ' ') + " hat heute Fest.", {0}},
  });
}

// Melody 4 needs the whole occasion to be "Geburtstag", in capitals or not; with more text behind
// it today plays 0.
TEST(WriteEventSentence, MelodyOfToday) {
  ExpectSentences({
      {"Opa", "GEBURTSTAG", "0000", 0, "Opa hat heute Geburtstag.", {4}},
      {"Opa", "Geburtstag von Opa", "0000", 0, "Opa hat heute Geburtstag von Opa.", {0}},
      {"Opa", "Geburtstage", "0000", 0, "Opa hat heute Geburtstage.", {0}},
      {"Opa", "", "0000", 0, "Opa hat heute " + std::string(32, ' ') + ".", {0}},
  });
}

// From 4 on, the last two digits choose the ending: 00 to 20 take "ten", 21 to 99 "sten", so
// 101ten but 121sten. Negative numbers take "ten". Worked example: "19 5" is 1000 + 900 - 160 + 5
// = 1745, and 1995 - 1745 = 250. Four blanks or "0000" mean no year and give no ordinal.
TEST(WriteEventSentence, Ordinals) {
  ExpectSentences({
      {"Kai", "Fest", "1995", 1, "Kai hat morgen Fest.", {7}},  // age 0
      {"Kai", "Fest", "    ", 1, "Kai hat morgen Fest.", {7}},
      {"Kai", "Fest", "0000", 1, "Kai hat morgen Fest.", {7}},
      {"Kai", "Fest", "1994", 1, "Kai hat morgen ersten Fest.", {7}},
      {"Kai", "Fest", "1993", 1, "Kai hat morgen 2ten Fest.", {7}},
      {"Kai", "Fest", "1992", 1, "Kai hat morgen dritten Fest.", {7}},
      {"Kai", "Fest", "1988", 1, "Kai hat morgen 7ten Fest.", {7}},
      {"Kai", "Fest", "1975", 1, "Kai hat morgen 20ten Fest.", {7}},
      {"Kai", "Fest", "1974", 1, "Kai hat morgen 21sten Fest.", {7}},
      {"Kai", "Fest", "1955", 1, "Kai hat morgen 40sten Fest.", {7}},
      {"Kai", "Fest", "1895", 1, "Kai hat morgen 100ten Fest.", {7}},
      {"Kai", "Fest", "1894", 1, "Kai hat morgen 101ten Fest.", {7}},
      {"Kai", "Fest", "1874", 1, "Kai hat morgen 121sten Fest.", {7}},
      {"Kai", "Fest", "0001", 1, "Kai hat morgen 1994sten Fest.", {7}},
      {"Kai", "Fest", "2001", 1, "Kai hat morgen -6ten Fest.", {7}},  // a later year
      {"Kai", "Fest", "1870", 1, "Kai hat morgen 125sten Fest.", {7}},
      // The digits count by their character codes: a blank is -16, a letter is no error, and
      // the sum wraps in 16 bits.
      {"Kai", "Fest", "19 5", 1, "Kai hat morgen 250sten Fest.", {7}},
      {"Kai", "Fest", "  95", 1, "Kai hat morgen 19500ten Fest.", {7}},
      {"Kai", "Fest", "19x5", 1, "Kai hat morgen -630ten Fest.", {7}},
      {"Kai", "Fest", "\xFF\xFF\xFF\xFF", 1, "Kai hat morgen -31374ten Fest.", {7}},
  });
}

}  // namespace
}  // namespace jb
