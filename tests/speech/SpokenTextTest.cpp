/*
 * Checks, by exact string comparison, how German announcement text becomes words to be spoken. The
 * first tests cover numbers alone, as cardinals, years and ordinals; the later ones cover single
 * lines through SpokenLine and whole files through SpokenAnnouncement, where those number forms
 * turn up again inside sentences. Number rows run in plain loops, while each LineCase row becomes
 * a named test of its own. Line inputs are Windows-1252 bytes and the expected texts are UTF-8, so
 * this source has to stay saved as UTF-8 and input umlauts outside ASCII are written as hex
 * escapes.
 */
#include "speech/SpokenText.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace jb {
namespace {

// Row type shared by the cardinal, year and ordinal tables. The words belong to the function the
// table is for: 1900 is "tausendneunhundert" as a number but "neunzehnhundert" as a year, so rows
// cannot be moved between tables unchanged.
struct NumberCase {
  int number;
  std::string words;
};

// Units come before tens, and one is "eins" only at the very end of the word: 101 gives
// "hunderteins", but 21 gives "einundzwanzig" and 101000 "hunderteintausend". A leading hundred or
// thousand has no "ein" (100 is "hundert"), yet inside a number it does: 1100 is
// "tausendeinhundert".
TEST(GermanNumberTest, CountsAsGermanIsSaid) {
  // The rows also pin the range. Words are expected up to 999999, while 1000000 and -1000000 come
  // back as plain digits. The ends of a signed 16-bit number, 32767 and -32768, lie inside the
  // range, and a negative number is "minus" followed by the words of its magnitude.
  const std::vector<NumberCase> cases = {
      {0, "null"},
      {1, "eins"},
      {2, "zwei"},
      {6, "sechs"},
      {7, "sieben"},
      {10, "zehn"},
      {11, "elf"},
      {12, "zwölf"},
      {13, "dreizehn"},
      {16, "sechzehn"},
      {17, "siebzehn"},
      {19, "neunzehn"},
      {20, "zwanzig"},
      {21, "einundzwanzig"},
      {30, "dreißig"},
      {31, "einunddreißig"},
      {35, "fünfunddreißig"},
      {45, "fünfundvierzig"},
      {56, "sechsundfünfzig"},
      {67, "siebenundsechzig"},
      {70, "siebzig"},
      {88, "achtundachtzig"},
      {99, "neunundneunzig"},
      {100, "hundert"},
      {101, "hunderteins"},
      {111, "hundertelf"},
      {121, "hunderteinundzwanzig"},
      {200, "zweihundert"},
      {999, "neunhundertneunundneunzig"},
      {1000, "tausend"},
      {1001, "tausendeins"},
      {1100, "tausendeinhundert"},
      {1900, "tausendneunhundert"},
      {1999, "tausendneunhundertneunundneunzig"},
      {2000, "zweitausend"},
      {2026, "zweitausendsechsundzwanzig"},
      {3000, "dreitausend"},
      {21000, "einundzwanzigtausend"},
      {32767, "zweiunddreißigtausendsiebenhundertsiebenundsechzig"},
      {101000, "hunderteintausend"},
      {999999, "neunhundertneunundneunzigtausendneunhundertneunundneunzig"},
      {-5, "minus fünf"},
      {-32768, "minus zweiunddreißigtausendsiebenhundertachtundsechzig"},
      {1000000, "1000000"},
      {-1000000, "-1000000"},
  };
  for (const NumberCase& c : cases) {
    // EXPECT lets the loop go on after a wrong row, so one run reports every bad number; the
    // streamed number tells which row failed.
    EXPECT_EQ(GermanNumber(c.number), c.words) << c.number;
  }
}

// Every word from 0 to 100 once, so that no unit or ten is missed among the spot checks above.
TEST(GermanNumberTest, ZeroToHundred) {
  // These forms stand only before "und", hence "ein" and not "eins". The empty entry keeps the
  // index equal to the digit and is not read, since multiples of ten take another branch.
  const std::vector<std::string> units = {"",     "ein",   "zwei",   "drei", "vier",
                                          "fünf", "sechs", "sieben", "acht", "neun"};
  // Indexed by the tens digit. Entries 0 and 1 are placeholders: numbers below 20 are looked up in
  // belowTwenty instead.
  const std::vector<std::string> tens = {"",        "",        "zwanzig", "dreißig", "vierzig",
                                         "fünfzig", "sechzig", "siebzig", "achtzig", "neunzig"};
  // Spelled out in full because these words do not follow one pattern: "elf" and "zwölf" stand
  // alone, and "sechzehn" and "siebzehn" shorten their unit.
  const std::vector<std::string> belowTwenty = {
      "null",     "eins",     "zwei",     "drei",     "vier",     "fünf",    "sechs",
      "sieben",   "acht",     "neun",     "zehn",     "elf",      "zwölf",   "dreizehn",
      "vierzehn", "fünfzehn", "sechzehn", "siebzehn", "achtzehn", "neunzehn"};
  for (int n = 0; n <= 100; ++n) {
    std::string expected;
    // The order of the branches matters. 0 and 10 are multiples of ten too and would pick the
    // empty entries of tens, and 100 must be caught before the multiple-of-ten test, as 100 / 10 =
    // 10 is past the last index, 9.
    if (n < 20) {
      expected = belowTwenty[static_cast<std::size_t>(n)];
    } else if (n == 100) {
      expected = "hundert";
    } else if (n % 10 == 0) {
      expected = tens[static_cast<std::size_t>(n / 10)];
    } else {
      // For 47 this joins units[7], "und" and tens[4] to "siebenundvierzig".
      expected =
          units[static_cast<std::size_t>(n % 10)] + "und" + tens[static_cast<std::size_t>(n / 10)];
    }
    EXPECT_EQ(GermanNumber(n), expected) << n;
  }
}

// Years from 1100 to 1999 are counted in hundreds: 1995 is 19 hundreds and 95,
// "neunzehnhundertfünfundneunzig". The rows on either side, such as 1066 and 2000, read like
// ordinary numbers, and 2100 does not go back to hundreds but is "zweitausendeinhundert".
TEST(GermanYearTest, ReadAsAYear) {
  const std::vector<NumberCase> cases = {
      {999, "neunhundertneunundneunzig"},
      {1000, "tausend"},
      {1066, "tausendsechsundsechzig"},
      {1100, "elfhundert"},
      {1900, "neunzehnhundert"},
      {1901, "neunzehnhunderteins"},
      {1995, "neunzehnhundertfünfundneunzig"},
      {1999, "neunzehnhundertneunundneunzig"},
      {2000, "zweitausend"},
      {2001, "zweitausendeins"},
      {2026, "zweitausendsechsundzwanzig"},
      {2100, "zweitausendeinhundert"},
      {3000, "dreitausend"},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(GermanYear(c.number), c.words) << c.number;
  }
}

// The last two digits decide the ending: 1 to 19 take "te", while 0 and 20 to 99 take "ste". So
// 111 is "hundertelfte" but 120 "hundertzwanzigste" and 100 "hundertste". Zero itself is the
// exception, "nullte".
TEST(GermanOrdinalTest, FormAfterDer) {
  // The irregular forms of 1, 3, 7 and 8 must also hold at the end of a longer word: 2107 ends in
  // 07 and gives "zweitausendeinhundertsiebte". A minus sign leaves the ending alone, so -25 ends
  // as 25 does.
  const std::vector<NumberCase> cases = {
      {0, "nullte"},
      {1, "erste"},
      {2, "zweite"},
      {3, "dritte"},
      {4, "vierte"},
      {7, "siebte"},
      {8, "achte"},
      {10, "zehnte"},
      {12, "zwölfte"},
      {16, "sechzehnte"},
      {17, "siebzehnte"},
      {19, "neunzehnte"},
      {20, "zwanzigste"},
      {21, "einundzwanzigste"},
      {30, "dreißigste"},
      {31, "einunddreißigste"},
      {80, "achtzigste"},
      {100, "hundertste"},
      {101, "hunderterste"},
      {103, "hundertdritte"},
      {107, "hundertsiebte"},
      {111, "hundertelfte"},
      {120, "hundertzwanzigste"},
      {1000, "tausendste"},
      {1001, "tausenderste"},
      {2107, "zweitausendeinhundertsiebte"},
      {-5, "minus fünfte"},
      {-25, "minus fünfundzwanzigste"},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(GermanOrdinal(c.number), c.words) << c.number;
  }
}

struct LineCase {
  // Becomes the last part of the test's name, so it may hold only ASCII letters, digits and
  // underscores and must be unique within its suite.
  std::string name;
  std::string line;  // Windows-1252, as ANSAGE.TXT holds it
  std::string spoken;
  // GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it the
  // row would be dumped as raw bytes of the object.
  friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }
};

// Needs no set-up of its own; it only carries the row. The suites below each run the same test
// body once per row, under names such as
// Header/SpokenLineTest.AsTheEngineIsGivenIt/MorningSeventh.
class SpokenLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(SpokenLineTest, AsTheEngineIsGivenIt) {
  // The spoken ending comes from the number, not from the written one: "100ten" becomes
  // "hundertsten". The written ending still has to fit, as "21sten" is read but "21ten" is left as
  // it stands. Padding before a day count shrinks to one blank, whereas blanks in a name are kept.
  EXPECT_EQ(SpokenLine(GetParam().line), GetParam().spoken);
}

// The header as the announcement writes it: the greeting of each part of the day, the day word,
// the month (0xE4 is the a umlaut of "März" in Windows-1252) and the year.
INSTANTIATE_TEST_SUITE_P(
    Header, SpokenLineTest,
    testing::Values(
        LineCase{
            "MorningSeventh", "Guten Morgen, heute ist Dienstag, der 7te M\xE4rz 1995.",
            "Guten Morgen, heute ist Dienstag, der siebte März neunzehnhundertfünfundneunzig."},
        LineCase{"DayFirst", "Guten Tag, heute ist Sonntag, der erste Januar 2026.",
                 "Guten Tag, heute ist Sonntag, der erste Januar zweitausendsechsundzwanzig."},
        LineCase{"DayThird", "Guten Abend, heute ist Freitag, der dritte April 2026.",
                 "Guten Abend, heute ist Freitag, der dritte April zweitausendsechsundzwanzig."},
        LineCase{"DayTwentieth", "Guten Tag, heute ist Montag, der 20te Juli 2026.",
                 "Guten Tag, heute ist Montag, der zwanzigste Juli zweitausendsechsundzwanzig."},
        LineCase{"DayThirtyFirst", "Guten Abend, heute ist Sonnabend, der 31te Dezember 1999.",
                 "Guten Abend, heute ist Sonnabend, der einunddreißigste Dezember "
                 "neunzehnhundertneunundneunzig."},
        LineCase{"DayNineteenth", "Guten Morgen, heute ist Mittwoch, der 19te Mai 2000.",
                 "Guten Morgen, heute ist Mittwoch, der neunzehnte Mai zweitausend."},
        // A day or a month outside the tables leaves its name empty.
        LineCase{"NamesMissing", "Guten Tag, heute ist , der 8te  2026.",
                 "Guten Tag, heute ist , der achte  zweitausendsechsundzwanzig."},
        LineCase{"Midnight", "Es ist jetzt 0 Uhr 5.", "Es ist jetzt null Uhr fünf."},
        LineCase{"OneFullHour", "Es ist jetzt ein Uhr .", "Es ist jetzt ein Uhr."},
        LineCase{"OneMinutePastOne", "Es ist jetzt ein Uhr 1.", "Es ist jetzt ein Uhr eins."},
        LineCase{"Morning", "Es ist jetzt 9 Uhr 30.", "Es ist jetzt neun Uhr dreißig."},
        LineCase{"LastOfTheMorning", "Es ist jetzt 11 Uhr 59.",
                 "Es ist jetzt elf Uhr neunundfünfzig."},
        LineCase{"Noon", "Es ist jetzt 12 Uhr .", "Es ist jetzt zwölf Uhr."},
        LineCase{"LastOfTheDay", "Es ist jetzt 17 Uhr 16.", "Es ist jetzt siebzehn Uhr sechzehn."},
        LineCase{"Evening", "Es ist jetzt 18 Uhr 7.", "Es ist jetzt achtzehn Uhr sieben."},
        LineCase{"LateEvening", "Es ist jetzt 21 Uhr 1.", "Es ist jetzt einundzwanzig Uhr eins."},
        LineCase{"LastHour", "Es ist jetzt 23 Uhr .", "Es ist jetzt dreiundzwanzig Uhr."}),
    [](const auto& row) { return row.param.name; });

// The sentences: every time phrase in both numbers, the two-character alignment of the days, and
// each form of the anniversary.
INSTANTIATE_TEST_SUITE_P(
    Sentence, SpokenLineTest,
    testing::Values(
        LineCase{"TodayAge", "Oma hat heute 80sten Geburtstag.",
                 "Oma hat heute achtzigsten Geburtstag."},
        LineCase{"TomorrowPlural", "Alle Kinder haben morgen 7ten Schultag.",
                 "Alle Kinder haben morgen siebten Schultag."},
        LineCase{"InDaysAligned", "Max hat in  2 Tagen 19ten Geburtstag.",
                 "Max hat in zwei Tagen neunzehnten Geburtstag."},
        LineCase{"InDaysTwoDigits", "Max hat in 14 Tagen 21sten Geburtstag.",
                 "Max hat in vierzehn Tagen einundzwanzigsten Geburtstag."},
        LineCase{"InDaysPlural", "Hans und Grete haben in  5 Tagen 30sten Hochzeitstag.",
                 "Hans und Grete haben in fünf Tagen dreißigsten Hochzeitstag."},
        LineCase{"Yesterday", "Max hatte gestern ersten Geburtstag.",
                 "Max hatte gestern ersten Geburtstag."},
        LineCase{"YesterdayPlural", "Anna und Ben hatten gestern dritten Jahrestag.",
                 "Anna und Ben hatten gestern dritten Jahrestag."},
        LineCase{"DaysAgo", "Oma hatte vor 12 Tagen 100ten Geburtstag.",
                 "Oma hatte vor zwölf Tagen hundertsten Geburtstag."},
        LineCase{"DaysAgoPluralAligned", "Alle Nachbarn hatten vor  3 Tagen 20ten Sommerfest.",
                 "Alle Nachbarn hatten vor drei Tagen zwanzigsten Sommerfest."},
        LineCase{"DaysWide", "Max hat in 123 Tagen 2ten Geburtstag.",
                 "Max hat in hundertdreiundzwanzig Tagen zweiten Geburtstag."},
        LineCase{"HundredAndFirst", "Opa hat heute 101ten Geburtstag.",
                 "Opa hat heute hundertersten Geburtstag."},
        LineCase{"HundredAndTwentyFirst", "Opa hat heute 121sten Geburtstag.",
                 "Opa hat heute hunderteinundzwanzigsten Geburtstag."},
        // Year columns ahead of today, or letters in them, give any number the age can hold.
        LineCase{"NegativeAge", "Max hat heute -5ten Geburtstag.",
                 "Max hat heute minus fünften Geburtstag."},
        LineCase{"NegativeWideAge", "Max hat heute -1234ten Geburtstag.",
                 "Max hat heute minus tausendzweihundertvierunddreißigsten Geburtstag."},
        LineCase{"LargestAge", "Max hat heute 32767sten Geburtstag.",
                 "Max hat heute zweiunddreißigtausendsiebenhundertsiebenundsechzigsten "
                 "Geburtstag."},
        LineCase{"NoAge", "Max hat heute Namenstag.", "Max hat heute Namenstag."}),
    [](const auto& row) { return row.param.name; });

// The user's own texts keep their digits: only where the announcement writes a number is it read.
INSTANTIATE_TEST_SUITE_P(
    UsersText, SpokenLineTest,
    testing::Values(
        LineCase{"DigitsInTheName", "R2D2 hat in  4 Tagen 10ten Baujahrestag.",
                 "R2D2 hat in vier Tagen zehnten Baujahrestag."},
        LineCase{"NameLikeAnOrdinal", "3ten hat heute 21sten Geburtstag.",
                 "3ten hat heute einundzwanzigsten Geburtstag."},
        LineCase{"DigitsInTheEventWithoutAge", "Firma hat heute 50 Jahre Firma.",
                 "Firma hat heute 50 Jahre Firma."},
        LineCase{"DigitsInTheEventAfterAge", "Firma hat in 10 Tagen 25sten 50 Jahre Feier.",
                 "Firma hat in zehn Tagen fünfundzwanzigsten 50 Jahre Feier."},
        // An ending the announcement would not write after that number is the event's own.
        LineCase{"WrongEndingIsTheEvents", "Max hat heute 21ten Jahrestag.",
                 "Max hat heute 21ten Jahrestag."},
        LineCase{"LeadingZeroIsTheEvents", "Max hat heute 07ten Jahrestag.",
                 "Max hat heute 07ten Jahrestag."},
        LineCase{"VerbInTheName", "Peter hat Recht hat morgen 40sten Geburtstag.",
                 "Peter hat Recht hat morgen vierzigsten Geburtstag."},
        LineCase{"PhraseInTheEvent", "Max hat heute 2ten Tag, der in  3 Tagen endet.",
                 "Max hat heute zweiten Tag, der in  3 Tagen endet."},
        // A name of blanks only stays whole, all 36 of them.
        LineCase{"BlankName", std::string(36, ' ') + " hat heute 9ten Geburtstag.",
                 std::string(36, ' ') + " hat heute neunten Geburtstag."},
        LineCase{"Umlauts",
                 "J\xFCrgen M\xFCller hat in  9 Tagen 60sten Gr\xFC\xDF"
                 "fest.",
                 "Jürgen Müller hat in neun Tagen sechzigsten Grüßfest."}),
    [](const auto& row) { return row.param.name; });

// Lines of no form the announcement writes are only made UTF-8.
INSTANTIATE_TEST_SUITE_P(
    OtherLines, SpokenLineTest,
    testing::Values(LineCase{"Empty", "", ""},
                    LineCase{"FreeText", "Es sind 3 \x80 f\xFCr 2 Tage.",
                             "Es sind 3 € für 2 Tage."},
                    LineCase{"TimeWithoutPeriod", "Es ist jetzt 9 Uhr 30", "Es ist jetzt 9 Uhr 30"},
                    LineCase{"DateWithBadYear", "Guten Tag, heute ist Montag, der 7te Mai 19x5.",
                             "Guten Tag, heute ist Montag, der 7te Mai 19x5."},
                    LineCase{"SentenceWithoutPeriod", "Oma hat heute 80sten Geburtstag",
                             "Oma hat heute 80sten Geburtstag"},
                    LineCase{"HugeNumber", "Oma hat heute 12345678sten Geburtstag.",
                             "Oma hat heute 12345678sten Geburtstag."},
                    LineCase{"OnlyAPeriod", ".", "."}),
    [](const auto& row) { return row.param.name; });

TEST(SpokenAnnouncementTest, WholeFileOneSpokenLineEach) {
  // Seven lines, three of them blank. The blank ones must vanish from the result, leaving four
  // spoken lines.
  const std::string file =
      "Guten Morgen, heute ist Dienstag, der 7te M\xE4rz 1995.\r\n"
      "Es ist jetzt 9 Uhr 30.\r\n"
      "\r\n"
      "Oma hat heute 80sten Geburtstag.\r\n"
      "\r\n"
      "Max hat in  2 Tagen 7ten Geburtstag.\r\n"
      "\r\n";
  // CRLF becomes a single LF, which stands between lines only; nothing follows the last one.
  EXPECT_EQ(SpokenAnnouncement(file),
            "Guten Morgen, heute ist Dienstag, der siebte März neunzehnhundertfünfundneunzig.\n"
            "Es ist jetzt neun Uhr dreißig.\n"
            "Oma hat heute achtzigsten Geburtstag.\n"
            "Max hat in zwei Tagen siebten Geburtstag.");
}

// The lines are split as the window reads them: a lone CR or LF ends a line too, a last line
// needs no line end, and Ctrl-Z ends the file.
TEST(SpokenAnnouncementTest, LinesSplitAsTheWindowReadsThem) {
  // The text after Ctrl-Z would show up in the result if it were read, since a line of unknown
  // form is passed on and not dropped. The line before it has no line end of its own and must
  // still be spoken.
  const std::string file =
      "Es ist jetzt 9 Uhr 30.\rOma hat heute 80sten Geburtstag.\n\nMax hat heute 7ten "
      "Geburtstag.\x1A"
      "Nach dem Ende 5ten.";
  EXPECT_EQ(SpokenAnnouncement(file),
            "Es ist jetzt neun Uhr dreißig.\nOma hat heute achtzigsten Geburtstag.\n"
            "Max hat heute siebten Geburtstag.");
}

TEST(SpokenAnnouncementTest, NothingToSpeak) {
  EXPECT_EQ(SpokenAnnouncement(""), "");
  // Three blank lines must leave no separators behind, so the result is as empty as for an empty
  // file.
  EXPECT_EQ(SpokenAnnouncement("\r\n\r\n\n"), "");
}

}  // namespace
}  // namespace jb
