#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/announce/AnnounceHarness.h"
#include "tests/fakes/NotRegularFiles.h"

namespace jb {
namespace {

using test::EventLine;
using test::Stamp;

const TDateStamp kTuesday7March1995 = Stamp(1995, 3, 7, 9, 30, 2);
const std::string kHeader7March =
    "Guten Morgen, heute ist Dienstag, der 7te M\xE4rz 1995.\r\nEs ist jetzt 9 Uhr 30.\r\n\r\n";

std::string Fixture(const std::string& name) {
  return test::TempDir::ReadFile(std::string(JB_ANNOUNCE_TEST_DATA) + "/" + name);
}

struct GoldenCase {
  const char* fixture;  // EREIGNIS.DAT as <fixture>.DAT, the expected ANSAGE.TXT as <fixture>.TXT
  int alarmDays;
  std::vector<int> melodies;
};

void PrintTo(const GoldenCase& c, std::ostream* out) {
  *out << c.fixture;
}

std::string FixtureName(const ::testing::TestParamInfo<GoldenCase>& param) {
  return param.param.fixture;
}

class GoldenAnnouncement : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenAnnouncement, MatchesByteForByte) {
  const GoldenCase& c = GetParam();
  test::AnnounceHarness h(kTuesday7March1995, c.alarmDays);
  h.WriteEvents(Fixture(std::string(c.fixture) + ".DAT"));
  h.announcer->Refresh();
  EXPECT_EQ(h.Announcement(), Fixture(std::string(c.fixture) + ".TXT"));
  EXPECT_EQ(h.melodies.played, c.melodies);
  EXPECT_TRUE(h.boxes.boxes.empty());
  EXPECT_TRUE(h.state.EventPending);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GoldenAnnouncement,
                         ::testing::Values(
                             // Regular records with umlauts, every time phrase, one line not near.
                             GoldenCase{"regular", 3, {4, 6, 7, 7, 6, 0}},
                             // Short lines, a line of 120 characters, lines ended by LF alone, an
                             // empty and a malformed line, a last line without a line end.
                             GoldenCase{"lines", 2, {0, 7, 4, 6, 7, 0}},
                             // Ctrl-Z hides what follows it.
                             GoldenCase{"ctrlz", 2, {4}}),
                         FixtureName);

TEST(ScanEvents, WithoutEventFileOnlyTheHeader) {
  test::AnnounceHarness h(kTuesday7March1995);
  h.announcer->Refresh();
  EXPECT_EQ(h.Announcement(), kHeader7March);
  EXPECT_FALSE(h.state.EventPending);
  EXPECT_TRUE(h.melodies.played.empty());
}

// Anything but a regular file is an event file that cannot be opened: a FIFO would hang the open
// before any window appears, a link to /dev/zero the reading, at full speed.
TEST(ScanEvents, AnEventFileThatIsNoRegularFileIsTakenAsMissing) {
  using namespace test::not_regular;
  for (const test::NotRegularFile& kind : {kDirectory, kFifo, kLinkToDevZero}) {
    SCOPED_TRACE(kind.name);
    test::AnnounceHarness h(kTuesday7March1995);
    kind.make(h.dir.File("EREIGNIS.DAT"));
    h.announcer->Refresh();
    EXPECT_EQ(h.Announcement(), kHeader7March);
    EXPECT_TRUE(h.boxes.boxes.empty());
    EXPECT_FALSE(h.state.EventPending);
  }
}

TEST(ScanEvents, EachRefreshReplacesTheAnnouncement) {
  test::AnnounceHarness h(kTuesday7March1995);
  h.WriteEvents(EventLine(3, 7, "1915", "Geburtstag", "Oma"));
  h.announcer->Refresh();
  std::filesystem::remove(h.dir.File("EREIGNIS.DAT"));
  h.announcer->Refresh();
  EXPECT_EQ(h.Announcement(), kHeader7March);
  EXPECT_TRUE(h.state.EventPending);  // once announced, closing asks
}

TEST(ScanEvents, ThreeEventsQueueThreeMelodiesAndSixLines) {
  test::AnnounceHarness h(kTuesday7March1995);
  h.WriteEvents(EventLine(3, 8, "0000", "Fest", "Anna") + EventLine(3, 9, "0000", "Fest", "Ben") +
                EventLine(3, 5, "0000", "Fest", "Cem"));
  h.announcer->Refresh();
  EXPECT_EQ(h.Announcement(), kHeader7March +
                                  "Anna hat morgen Fest.\r\n\r\n"
                                  "Ben hat in  2 Tagen Fest.\r\n\r\n"
                                  "Cem hatte vor  2 Tagen Fest.\r\n\r\n");
  EXPECT_EQ(h.melodies.played, (std::vector<int>{7, 6, 6}));
}

TEST(ScanEvents, ReadsTheClockAgainAfterEachAnnouncedEvent) {
  // Midnight passes during the scan: the line after the first announced event is measured
  // against the new reading.
  test::AnnounceHarness h(Stamp(1995, 12, 31, 23, 59, 0));
  h.clock.readings = {Stamp(1995, 12, 31, 23, 59, 0), Stamp(1996, 1, 1, 0, 0, 1)};
  h.WriteEvents(EventLine(12, 31, "1960", "Geburtstag", "Anna") +
                EventLine(6, 1, "1960", "Geburtstag", "Nobody") +
                EventLine(1, 1, "1990", "Geburtstag", "Ben"));
  h.announcer->Refresh();
  EXPECT_EQ(h.Announcement(),
            "Guten Abend, heute ist Sonntag, der 31te Dezember 1995.\r\n"
            "Es ist jetzt 23 Uhr 59.\r\n\r\n"
            "Anna hat heute 35sten Geburtstag.\r\n\r\n"
            "Ben hat heute 6ten Geburtstag.\r\n\r\n");
  EXPECT_EQ(h.clock.reads, 3);  // the refresh and the two announced events
  EXPECT_EQ(h.state.Now, Stamp(1996, 1, 1, 0, 0, 1));
}

TEST(ScanEvents, EventsNotAnnouncedLeaveNowAlone) {
  test::AnnounceHarness h(kTuesday7March1995);
  h.clock.readings = {kTuesday7March1995, Stamp(1995, 3, 7, 9, 31, 2)};
  h.WriteEvents(EventLine(6, 1, "1960", "Geburtstag", "Nobody"));
  h.announcer->WriteHeader();
  h.announcer->ScanEvents();
  EXPECT_EQ(h.clock.reads, 0);
  EXPECT_EQ(h.state.Now, kTuesday7March1995);
}

TEST(ScanEvents, RefreshReadsTheClockBeforeTheHeader) {
  // A window left open from the morning into the afternoon of the next day.
  test::AnnounceHarness h(kTuesday7March1995);
  h.clock.readings = {Stamp(1995, 3, 8, 15, 45, 3)};
  h.WriteEvents(EventLine(3, 8, "1915", "Geburtstag", "Oma"));
  h.announcer->Refresh();
  EXPECT_EQ(h.Announcement(),
            "Guten Tag, heute ist Mittwoch, der 8te M\xE4rz 1995.\r\n"
            "Es ist jetzt 15 Uhr 45.\r\n\r\n"
            "Oma hat heute 80sten Geburtstag.\r\n\r\n");
  EXPECT_EQ(h.melodies.played, (std::vector<int>{4}));
}

TEST(ScanEvents, LinesEndedByLineFeedAloneAreSeparateEvents) {
  test::AnnounceHarness h(kTuesday7March1995);
  h.WriteEvents(
      "03 07 1990 Geburtstag                       Eva\n"
      "03 08 1990 Geburtstag                       Tom\n"
      "03 06 1990 Geburtstag                       Ute\n");
  h.announcer->Refresh();
  EXPECT_EQ(h.Announcement(), kHeader7March +
                                  "Eva hat heute 5ten Geburtstag.\r\n\r\n"
                                  "Tom hat morgen 5ten Geburtstag.\r\n\r\n"
                                  "Ute hatte gestern 5ten Geburtstag.\r\n\r\n");
  EXPECT_TRUE(h.boxes.boxes.empty());
}

TEST(ScanEvents, ControlCharactersAreWarnedAboutOncePerRun) {
  test::AnnounceHarness h(kTuesday7March1995);
  const std::string tabbed = "03 07 1990 Geburtstag                       Eva\tHerz";
  h.WriteEvents(tabbed + "\r\n" + EventLine(3, 8, "0000", "Fest", "Tom"));
  h.announcer->Refresh();
  ASSERT_EQ(h.boxes.boxes.size(), 1u);
  EXPECT_EQ(h.boxes.boxes[0].text, tabbed);
  // The line is still announced.
  EXPECT_EQ(h.Announcement(), kHeader7March +
                                  "Eva\tHerz hat heute 5ten Geburtstag.\r\n\r\n"
                                  "Tom hat morgen Fest.\r\n\r\n");

  // Every repaint scans again; the same line draws no second box.
  h.announcer->Refresh();
  h.announcer->Refresh();
  EXPECT_EQ(h.boxes.boxes.size(), 1u);

  // A line changed by the user is new and is warned about.
  h.WriteEvents(tabbed + "\t\r\n");
  h.announcer->Refresh();
  EXPECT_EQ(h.boxes.boxes.size(), 3u);
}

TEST(ScanEvents, AFloodOfControlCharactersRaisesTwentyBoxesInARun) {
  struct Case {
    const char* name;
    std::string events;
  };
  std::string tabbed;
  for (int i = 1; i <= 30; ++i)
    tabbed += "06 01 1960 Fest\tmit Tab " + std::to_string(i) + "\r\n";
  // A damaged or binary file: 64 KiB of bytes of every kind but Ctrl-Z, which would end it early.
  std::string binary(64 * 1024, '\0');
  std::uint32_t state = 12345;
  for (char& c : binary) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
    if (c == '\x1A')
      c = '\x1B';
  }
  const std::vector<Case> cases = {{"30 lines with a tab", tabbed},
                                   {"64 KiB of random bytes", binary}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::AnnounceHarness h(kTuesday7March1995);
    h.WriteEvents(c.events);
    h.announcer->Refresh();
    EXPECT_EQ(h.boxes.boxes.size(), 20u);
    EXPECT_EQ(h.boxes.beeps.size(), 20u);
    h.announcer->Refresh();
    h.announcer->Refresh();
    EXPECT_EQ(h.boxes.boxes.size(), 20u);
    // A line added later is counted as warned about too.
    h.WriteEvents(c.events + "07 01 1960 Neu\t\r\n");
    h.announcer->Refresh();
    EXPECT_EQ(h.boxes.boxes.size(), 20u);
  }
}

TEST(ScanEvents, MalformedLinesInJanuaryAreNotEventsOfToday) {
  test::AnnounceHarness h(Stamp(1995, 1, 15, 8, 0, 0));
  h.WriteEvents("\r\n" + std::string(80, ' ') + "\r\nxx yy\r\n");
  h.announcer->Refresh();
  EXPECT_EQ(h.Announcement(),
            "Guten Morgen, heute ist Sonntag, der 15te Januar 1995.\r\n"
            "Es ist jetzt 8 Uhr .\r\n\r\n");
  EXPECT_TRUE(h.melodies.played.empty());
  EXPECT_FALSE(h.state.EventPending);
}

TEST(ScanEvents, MalformedLinesInJanuaryLieOneMonthBack) {
  test::AnnounceHarness h(Stamp(1995, 1, 15, 8, 0, 0), 31);
  h.WriteEvents("xx yy\r\n");
  h.announcer->Refresh();
  EXPECT_EQ(h.Announcement(),
            "Guten Morgen, heute ist Sonntag, der 15te Januar 1995.\r\n"
            "Es ist jetzt 8 Uhr .\r\n\r\n" +
                std::string(36, ' ') + " hatte vor 31 Tagen " + std::string(32, ' ') + ".\r\n\r\n");
}

TEST(ScanEvents, AlarmDaysOfAYearOrMoreAnnounceTodayAsToday) {
  for (int alarmDays : {364, 365, 366, 1000}) {
    test::AnnounceHarness h(kTuesday7March1995, alarmDays);
    h.WriteEvents(EventLine(3, 7, "1915", "Geburtstag", "Oma"));
    h.announcer->Refresh();
    EXPECT_EQ(h.Announcement(), kHeader7March + "Oma hat heute 80sten Geburtstag.\r\n\r\n")
        << alarmDays;
    EXPECT_EQ(h.melodies.played, (std::vector<int>{4})) << alarmDays;
  }
}

TEST(ScanEvents, AnEventOfLastYearStaysYesterdayWhateverTheAlarmDays) {
  // New Year's Day: the event of 31 December lay yesterday, not 364 days ahead, and its
  // anniversary was that of 1995.
  const TDateStamp newYear = Stamp(1996, 1, 1, 10, 0, 1);
  for (int alarmDays : {2, 400, 1000, 32767}) {
    test::AnnounceHarness h(newYear, alarmDays);
    h.WriteEvents(EventLine(12, 31, "1916", "Geburtstag", "Oma"));
    h.announcer->Refresh();
    EXPECT_EQ(h.Announcement(),
              "Guten Morgen, heute ist Montag, der erste Januar 1996.\r\n"
              "Es ist jetzt 10 Uhr .\r\n\r\n"
              "Oma hatte gestern 79sten Geburtstag.\r\n\r\n")
        << alarmDays;
    EXPECT_EQ(h.melodies.played, (std::vector<int>{7})) << alarmDays;
  }
}

}  // namespace
}  // namespace jb
