// The report of the announced events: each event as the scan announces it, with its line as read,
// its day difference, the day it was measured against and its sentence.

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/announce/AnnounceHarness.h"

namespace jb {
namespace {

using test::EventLine;
using test::Stamp;

struct Reported {
  std::string line;
  int d;
  int year, month, day;
  std::string sentence;
  bool operator==(const Reported&) const = default;
};

void PrintTo(const Reported& r, std::ostream* out) {
  *out << "{\"" << r.line << "\", d " << r.d << ", " << r.year << "-" << r.month << "-" << r.day
       << ", \"" << r.sentence << "\"}";
}

class RecordingReport : public AnnouncedEventReport {
 public:
  void AnnouncedEvent(std::string_view line, std::int16_t d, const TDateStamp& now,
                      std::string_view sentence) override {
    events.push_back({std::string(line), d, now.Year, now.Month, now.Day, std::string(sentence)});
  }
  std::vector<Reported> events;
};

std::string WithoutLineEnd(const std::string& line) {
  return line.substr(0, line.size() - 2);
}

const TDateStamp kTuesday7March1995 = Stamp(1995, 3, 7, 9, 30, 2);

TEST(AnnouncedEvents, EachWithItsLineAsReadItsDayDifferenceAndItsSentence) {
  test::AnnounceHarness h(kTuesday7March1995);
  RecordingReport report;
  h.announcer->ReportAnnouncedEvents(&report);
  const std::string today = EventLine(3, 7, "1955", "Hochzeitstag", "Oma & Opa M\xFCller");
  const std::string far = EventLine(6, 1, "1960", "Geburtstag", "Nobody");
  // 100 characters: the report has the 80 the scan reads.
  const std::string longLine = std::string("03 09 0000 Fest") + std::string(85, 'x');
  // A line ended by LF alone, shorter than its columns: no name.
  const std::string shortLine = "03 06 1990 geburtstag Ben";
  h.WriteEvents(today + far + longLine + "\r\n" + shortLine + "\n");
  h.announcer->Refresh();

  EXPECT_EQ(
      report.events,
      (std::vector<Reported>{
          {WithoutLineEnd(today), 0, 1995, 3, 7,
           "Oma & Opa M\xFCller hat heute 40sten Hochzeitstag."},
          {longLine.substr(0, 80), 2, 1995, 3, 7,
           "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
           " hat in  2 Tagen Festxxxxxxxxxxxxxxxxxxxxxxxxxxxx."},
          {shortLine, -1, 1995, 3, 7, std::string(36, ' ') + " hatte gestern 5ten Geburtstag Ben."},
      }));
}

// The report's sentences are the announcement's sentence lines, whatever the lines of the file.
TEST(AnnouncedEvents, TheSentencesAreThoseOfTheAnnouncement) {
  for (const char* fixture : {"regular", "lines", "ctrlz"}) {
    SCOPED_TRACE(fixture);
    test::AnnounceHarness h(kTuesday7March1995, 3);
    RecordingReport report;
    h.announcer->ReportAnnouncedEvents(&report);
    h.WriteEvents(
        test::TempDir::ReadFile(std::string(JB_ANNOUNCE_TEST_DATA) + "/" + fixture + ".DAT"));
    h.announcer->Refresh();

    std::vector<std::string> sentences;
    std::istringstream announcement(h.Announcement());
    std::string line;
    for (int number = 1; std::getline(announcement, line); ++number) {
      if (number > 3 && line != "\r")
        sentences.push_back(line.substr(0, line.size() - 1));  // without the CR
    }
    std::vector<std::string> reported;
    for (const Reported& event : report.events)
      reported.push_back(event.sentence);
    EXPECT_FALSE(reported.empty());
    EXPECT_EQ(reported, sentences);
  }
}

TEST(AnnouncedEvents, EachIsMeasuredAgainstTheReadingItCarries) {
  // Midnight passes during the scan: Ben's line is measured against the new day, and reported
  // with it.
  test::AnnounceHarness h(Stamp(1995, 12, 31, 23, 59, 0));
  h.clock.readings = {Stamp(1995, 12, 31, 23, 59, 0), Stamp(1996, 1, 1, 0, 0, 1)};
  RecordingReport report;
  h.announcer->ReportAnnouncedEvents(&report);
  h.WriteEvents(EventLine(12, 31, "1960", "Geburtstag", "Anna") +
                EventLine(1, 1, "1990", "Geburtstag", "Ben"));
  h.announcer->Refresh();
  ASSERT_EQ(report.events.size(), 2u);
  EXPECT_EQ(report.events[0].d, 0);
  EXPECT_EQ(report.events[0].year, 1995);
  EXPECT_EQ(report.events[0].day, 31);
  EXPECT_EQ(report.events[1].d, 0);
  EXPECT_EQ(report.events[1].year, 1996);
  EXPECT_EQ(report.events[1].day, 1);
}

TEST(AnnouncedEvents, NoReportOnceTakenBack) {
  test::AnnounceHarness h(kTuesday7March1995);
  RecordingReport report;
  h.announcer->ReportAnnouncedEvents(&report);
  h.WriteEvents(EventLine(3, 7, "1915", "Geburtstag", "Oma"));
  h.announcer->Refresh();
  h.announcer->ReportAnnouncedEvents(nullptr);
  h.announcer->Refresh();
  EXPECT_EQ(report.events.size(), 1u);
  EXPECT_NE(h.Announcement().find("Oma hat heute 80sten Geburtstag.\r\n"), std::string::npos);
}

}  // namespace
}  // namespace jb
