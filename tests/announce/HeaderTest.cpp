/*
 * Checks the announcement's opening lines: greeting, date, time and a blank line. Each test sets
 * the reading through the harness, writes the header, runs the scan without an event file and
 * reads the announcement back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/announce/AnnounceHarness.h"

namespace jb {
namespace {

using test::Stamp;

constexpr std::string_view kCrLf = "\r\n";

TEST(WriteHeader, GreetsNamesTheDateAndTheTime) {
  struct Case {
    TDateStamp now;
    std::string dateLine;
    std::string timeLine;
  };
  // The greeting changes between 11:59 and 12:00, and 17:45 still has Guten Tag where 18:01 has
  // Guten Abend. Days 1 and 3 are words, the others digits with "te". Hour 1 reads "ein", and
  // minute 0 leaves nothing before the full stop, as in "19 Uhr .".
  const std::vector<Case> cases = {
      {Stamp(1995, 3, 7, 9, 30, 2), "Guten Morgen, heute ist Dienstag, der 7te M\xE4rz 1995.",
       "Es ist jetzt 9 Uhr 30."},
      {Stamp(1995, 1, 1, 19, 0, 0), "Guten Abend, heute ist Sonntag, der erste Januar 1995.",
       "Es ist jetzt 19 Uhr ."},
      {Stamp(1995, 3, 4, 1, 5, 6), "Guten Morgen, heute ist Sonnabend, der 4te M\xE4rz 1995.",
       "Es ist jetzt ein Uhr 5."},
      {Stamp(2023, 5, 3, 11, 59, 3), "Guten Morgen, heute ist Mittwoch, der dritte Mai 2023.",
       "Es ist jetzt 11 Uhr 59."},
      {Stamp(2023, 10, 2, 12, 0, 1), "Guten Tag, heute ist Montag, der 2te Oktober 2023.",
       "Es ist jetzt 12 Uhr ."},
      {Stamp(2023, 11, 23, 17, 45, 4), "Guten Tag, heute ist Donnerstag, der 23te November 2023.",
       "Es ist jetzt 17 Uhr 45."},
      {Stamp(2023, 12, 31, 18, 1, 0), "Guten Abend, heute ist Sonntag, der 31te Dezember 2023.",
       "Es ist jetzt 18 Uhr 1."},
      {Stamp(2024, 2, 29, 0, 10, 4), "Guten Morgen, heute ist Donnerstag, der 29te Februar 2024.",
       "Es ist jetzt 0 Uhr 10."},
      {Stamp(2024, 8, 21, 13, 7, 3), "Guten Tag, heute ist Mittwoch, der 21te August 2024.",
       "Es ist jetzt 13 Uhr 7."},
      {Stamp(2024, 9, 13, 23, 0, 5), "Guten Abend, heute ist Freitag, der 13te September 2024.",
       "Es ist jetzt 23 Uhr ."},
  };
  for (const auto& c : cases) {
    test::AnnounceHarness h(c.now);
    // The order matters: a scan without the header's open announcement ends in an IoError.
    h.announcer->WriteHeader();
    h.announcer->ScanEvents();
    EXPECT_EQ(h.Announcement(), c.dateLine + std::string(kCrLf) + c.timeLine + std::string(kCrLf) +
                                    std::string(kCrLf))
        << c.dateLine;
    // rfind from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(c.dateLine.rfind(h.state.Greeting + ", ", 0), 0u) << "Greeting keeps the greeting";
  }
}

TEST(WriteHeader, NamesEveryMonth) {
  const std::vector<std::string> months = {"Januar",    "Februar", "M\xE4rz",  "April",
                                           "Mai",       "Juni",    "Juli",     "August",
                                           "September", "Oktober", "November", "Dezember"};
  for (int month = 1; month <= 12; ++month) {
    // The weekday is the stamp's last argument, here 1 for every month, so each line says Montag
    // whatever the calendar has.
    test::AnnounceHarness h(Stamp(1995, month, 10, 8, 0, 1));
    h.announcer->WriteHeader();
    h.announcer->ScanEvents();
    const std::string expected = "Guten Morgen, heute ist Montag, der 10te " +
                                 months[static_cast<std::size_t>(month - 1)] + " 1995.\r\n";
    EXPECT_EQ(h.Announcement().substr(0, expected.size()), expected);
  }
}

TEST(WriteHeader, ShowsTheLastReadingWithoutReadingTheClock) {
  test::AnnounceHarness h(Stamp(1995, 3, 7, 9, 30, 2));
  // The clock would give 15:45 if read; the header must show the 9:30 held in the state.
  h.clock.readings = {Stamp(1995, 3, 7, 15, 45, 2)};
  h.announcer->WriteHeader();
  h.announcer->ScanEvents();
  EXPECT_EQ(h.clock.reads, 0);
  EXPECT_NE(h.Announcement().find("Es ist jetzt 9 Uhr 30."), std::string::npos);
}

}  // namespace
}  // namespace jb
