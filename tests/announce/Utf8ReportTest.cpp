// The scan's report of lines saved in UTF-8: which lines it names, and that the announcement and
// the event file stay exactly what they were without it.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/announce/AnnounceHarness.h"

namespace jb {
namespace {

using test::EventLine;
using test::Stamp;

const TDateStamp kTuesday7March1995 = Stamp(1995, 3, 7, 9, 30, 2);

class RecordingUtf8Report : public Utf8LineReport {
 public:
  void Utf8Line(std::size_t number, std::string_view line) override {
    lines.emplace_back(number, std::string(line));
  }
  std::vector<std::pair<std::size_t, std::string>> lines;
};

TEST(Utf8Report, NamesTheUtf8LinesAndChangesNothingElse) {
  // "Jürgen" in UTF-8 today, "Jürgen" in Windows-1252 tomorrow, plain ASCII the day after.
  const std::string utf8 = EventLine(3, 7, "1960", "Geburtstag", "J\xC3\xBCrgen");
  const std::string events = utf8 + EventLine(3, 8, "0000", "Namenstag", "J\xFCrgen") +
                             EventLine(3, 9, "0000", "Fest", "Tom");

  test::AnnounceHarness plain(kTuesday7March1995);
  plain.WriteEvents(events);
  plain.announcer->Refresh();

  test::AnnounceHarness h(kTuesday7March1995);
  h.WriteEvents(events);
  RecordingUtf8Report report;
  h.announcer->ReportUtf8Lines(&report);
  h.announcer->Refresh();

  ASSERT_EQ(report.lines.size(), 1u);
  EXPECT_EQ(report.lines[0].first, 1u);
  EXPECT_EQ(report.lines[0].second, utf8.substr(0, 80));
  // The bytes are announced as they stand, as Windows-1252.
  EXPECT_EQ(h.Announcement(), plain.Announcement());
  EXPECT_NE(h.Announcement().find("J\xC3\xBCrgen hat heute 35sten Geburtstag."), std::string::npos);
  EXPECT_EQ(h.dir.Read("EREIGNIS.DAT"), events);
  EXPECT_EQ(h.melodies.played, plain.melodies.played);
  EXPECT_TRUE(h.boxes.boxes.empty());
}

TEST(Utf8Report, ALineCutInTheMiddleOfACharacterStillCounts) {
  // The umlauts' second bytes push the name past column 80: the scan reads 80 bytes, the first
  // half of the last "ü" among them.
  std::string line = EventLine(3, 7, "1960", "Geburtstag", "");
  line.resize(44);
  line +=
      "K\xC3\xA4the M\xC3\xBCller-L\xC3\xBC"
      "denscheidt";
  line.resize(79, '-');
  line += "\xC3\xBC";
  ASSERT_EQ(static_cast<unsigned char>(line[79]), 0xC3);
  test::AnnounceHarness h(kTuesday7March1995);
  h.WriteEvents(line + "\r\n");
  RecordingUtf8Report report;
  h.announcer->ReportUtf8Lines(&report);
  h.announcer->Refresh();
  ASSERT_EQ(report.lines.size(), 1u);
  EXPECT_EQ(report.lines[0].second.size(), 80u);
}

TEST(Utf8Report, EveryScanReportsAgainUntilTheReportIsTakenAway) {
  test::AnnounceHarness h(kTuesday7March1995);
  h.WriteEvents(EventLine(5, 1, "0000", "Jubil\xC3\xA4um", "Verein") +
                EventLine(6, 1, "0000", "Fest", "Gro\xC3\x9F"));
  RecordingUtf8Report report;
  h.announcer->ReportUtf8Lines(&report);
  h.announcer->Refresh();
  h.announcer->Refresh();
  EXPECT_EQ(report.lines.size(), 4u);
  h.announcer->ReportUtf8Lines(nullptr);
  h.announcer->Refresh();
  EXPECT_EQ(report.lines.size(), 4u);
}

}  // namespace
}  // namespace jb
