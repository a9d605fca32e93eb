// The spoken text of announcements as the announcer writes them, so that a change to how it writes
// its numbers cannot leave them unread.

#include <gtest/gtest.h>

#include <string>

#include "speech/SpokenText.h"
#include "tests/announce/AnnounceHarness.h"

namespace jb {
namespace {

using test::EventLine;
using test::Stamp;

TEST(SpokenAnnouncerTest, WhatTheAnnouncerWrites) {
  // Tuesday, 7 March 1995, 9:30.
  test::AnnounceHarness h(Stamp(1995, 3, 7, 9, 30, 2), 14);
  h.WriteEvents(EventLine(3, 7, "1915", "geburtstag", "Oma") +
                EventLine(3, 9, "    ", "50 Jahre Firma", "R2D2") +
                EventLine(3, 12, "1976", "Geburtstag", "Max") +
                EventLine(2, 23, "1994", "Hochzeitstag", "Hans und Grete") +
                EventLine(3, 6, "1894", "Geburtstag", "Opa") +
                EventLine(3, 8, "2000", "Geburtstag", "Kind"));
  h.announcer->Refresh();
  EXPECT_EQ(SpokenAnnouncement(h.Announcement()),
            "Guten Morgen, heute ist Dienstag, der siebte März neunzehnhundertfünfundneunzig.\n"
            "Es ist jetzt neun Uhr dreißig.\n"
            "Oma hat heute achtzigsten Geburtstag.\n"
            "R2D2 hat in zwei Tagen 50 Jahre Firma.\n"
            "Max hat in fünf Tagen neunzehnten Geburtstag.\n"
            "Hans und Grete hatten vor zwölf Tagen ersten Hochzeitstag.\n"
            "Opa hatte gestern hundertersten Geburtstag.\n"
            "Kind hat morgen minus fünften Geburtstag.");
}

// The second line in each part of the day, with the hour one and the full hour written apart.
TEST(SpokenAnnouncerTest, HeaderAtEachHour) {
  struct HourCase {
    int hour;
    int minute;
    std::string spoken;
  };
  const HourCase cases[] = {
      {0, 0,
       "Guten Morgen, heute ist Sonntag, der erste Januar zweitausendsechsundzwanzig.\n"
       "Es ist jetzt null Uhr."},
      {1, 0,
       "Guten Morgen, heute ist Sonntag, der erste Januar zweitausendsechsundzwanzig.\n"
       "Es ist jetzt ein Uhr."},
      {1, 1,
       "Guten Morgen, heute ist Sonntag, der erste Januar zweitausendsechsundzwanzig.\n"
       "Es ist jetzt ein Uhr eins."},
      {12, 45,
       "Guten Tag, heute ist Sonntag, der erste Januar zweitausendsechsundzwanzig.\n"
       "Es ist jetzt zwölf Uhr fünfundvierzig."},
      {18, 0,
       "Guten Abend, heute ist Sonntag, der erste Januar zweitausendsechsundzwanzig.\n"
       "Es ist jetzt achtzehn Uhr."},
  };
  for (const HourCase& c : cases) {
    test::AnnounceHarness h(Stamp(2026, 1, 1, c.hour, c.minute, 0));
    h.announcer->Refresh();
    EXPECT_EQ(SpokenAnnouncement(h.Announcement()), c.spoken) << c.hour << ":" << c.minute;
  }
}

}  // namespace
}  // namespace jb
