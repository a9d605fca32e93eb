// The anniversary of an event announced across the turn of the year: counted to the year of the
// day announced, which is the next year for an event early in January seen in late December and
// the previous one for an event late in December seen in early January.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/announce/AnnounceHarness.h"

namespace jb {
namespace {

using test::EventLine;
using test::Stamp;

class SentenceReport : public AnnouncedEventReport {
 public:
  void AnnouncedEvent(std::string_view, std::int16_t, const TDateStamp&,
                      std::string_view sentence) override {
    sentences.emplace_back(sentence);
  }
  std::vector<std::string> sentences;
};

struct TurnCase {
  const char* label;
  TDateStamp now;
  int alarmDays;
  int month, day;
  const char* year;
  const char* sentence;
};

const TurnCase kTurnCases[] = {
    // Wrapped forward: the day announced lies in the next year.
    {"2 days into the next year", Stamp(2026, 12, 30), 2, 1, 1, "1950",
     "Oma hat in  2 Tagen 77sten Geburtstag."},
    {"tomorrow, from the last day of a leap year", Stamp(2024, 12, 31), 2, 1, 1, "1950",
     "Oma hat morgen 75sten Geburtstag."},
    {"born on the day announced: no ordinal", Stamp(2026, 12, 31), 2, 1, 1, "2027",
     "Oma hat morgen Geburtstag."},
    {"the first anniversary next year", Stamp(2026, 12, 30), 3, 1, 2, "2026",
     "Oma hat in  3 Tagen ersten Geburtstag."},
    // 29 February counts as 1 March in 2027; 61 days on it is 29 February 2028.
    {"29 February of the next year", Stamp(2027, 12, 30), 61, 2, 29, "2000",
     "Oma hat in 61 Tagen 28sten Geburtstag."},
    // Wrapped back: the day announced lay in the previous year.
    {"yesterday, in the previous year", Stamp(2027, 1, 1), 2, 12, 31, "1950",
     "Oma hatte gestern 76sten Geburtstag."},
    {"yesterday, the last day of a leap year", Stamp(2025, 1, 1), 2, 12, 31, "2000",
     "Oma hatte gestern 24sten Geburtstag."},
    {"born on the day announced, last year: no ordinal", Stamp(2027, 1, 2), 2, 12, 31, "2026",
     "Oma hatte vor  2 Tagen Geburtstag."},
    {"the third anniversary, last year", Stamp(2027, 1, 1), 2, 12, 30, "2023",
     "Oma hatte vor  2 Tagen dritten Geburtstag."},
    // No wrap: the current year, also close to its turn.
    {"tomorrow, still this year", Stamp(2026, 12, 30), 2, 12, 31, "1950",
     "Oma hat morgen 76sten Geburtstag."},
    {"yesterday, already this year", Stamp(2027, 1, 2), 2, 1, 1, "1950",
     "Oma hatte gestern 77sten Geburtstag."},
    {"today on New Year's Eve", Stamp(2026, 12, 31), 2, 12, 31, "2026",
     "Oma hat heute Geburtstag."},
    {"no year given", Stamp(2026, 12, 30), 2, 1, 1, "0000", "Oma hat in  2 Tagen Geburtstag."},
};

TEST(TurnOfYear, AnniversaryCountsToTheYearOfTheDayAnnounced) {
  for (const TurnCase& c : kTurnCases) {
    SCOPED_TRACE(c.label);
    test::AnnounceHarness h(c.now, c.alarmDays);
    SentenceReport report;
    h.announcer->ReportAnnouncedEvents(&report);
    h.WriteEvents(EventLine(c.month, c.day, c.year, "Geburtstag", "Oma"));
    h.announcer->Refresh();
    const std::string written = h.Announcement();
    const std::size_t header = written.find("\r\n\r\n");
    ASSERT_NE(header, std::string::npos);
    // The file, and the sentence the notifications take.
    EXPECT_EQ(written.substr(header + 4), std::string(c.sentence) + "\r\n\r\n");
    EXPECT_EQ(report.sentences, std::vector<std::string>{c.sentence});
  }
}

}  // namespace
}  // namespace jb
