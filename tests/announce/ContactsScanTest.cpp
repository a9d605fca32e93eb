// KONTAKTE.DAT in the announcement: its events after EREIGNIS.DAT's, once where both hold the same
// line, and nothing of the program's own file ever drawing a box or a report.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/announce/AnnounceHarness.h"
#include "tests/fakes/FailingCalls.h"
#include "tests/fakes/NotRegularFiles.h"
#include "tests/fakes/SparseFile.h"

namespace jb {
namespace {

using test::EventLine;
using test::PaddedLine;
using test::Stamp;

const TDateStamp kTuesday7March1995 = Stamp(1995, 3, 7, 9, 30, 2);

std::size_t Occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

struct Recorded {
  std::vector<std::string> events;  // the lines of AnnouncedEvent
  std::vector<std::size_t> controlLines;
  std::vector<std::size_t> utf8Lines;
  std::vector<std::int64_t> oversize;
};

class RecordingReports : public AnnouncedEventReport,
                         public ControlLineReport,
                         public Utf8LineReport,
                         public OversizeFileReport {
 public:
  void AnnouncedEvent(std::string_view line, std::int16_t, const TDateStamp&,
                      std::string_view) override {
    got.events.emplace_back(line);
  }
  void ControlLine(std::size_t number, std::string_view) override {
    got.controlLines.push_back(number);
  }
  void Utf8Line(std::size_t number, std::string_view) override { got.utf8Lines.push_back(number); }
  void OversizeFile(std::int64_t size) override { got.oversize.push_back(size); }

  // All four on h's announcer.
  void Attach(test::AnnounceHarness& h) {
    h.announcer->ReportAnnouncedEvents(this);
    h.announcer->ReportControlLines(this);
    h.announcer->ReportUtf8Lines(this);
    h.announcer->ReportOversizeFile(this);
  }
  Recorded got;
};

// What the scan makes of EREIGNIS.DAT alone, for an announcement to be compared with.
struct Announced {
  std::string text;
  std::vector<int> melodies;
  std::size_t boxes = 0;
};
Announced EventFileAlone(std::string_view events) {
  test::AnnounceHarness h(kTuesday7March1995);
  h.WriteEvents(events);
  h.announcer->Refresh();
  return {h.Announcement(), h.melodies.played, h.boxes.boxes.size()};
}

// 5 to 9 March are announced.
const std::string kOma = EventLine(3, 7, "1955", "Geburtstag", "Oma");
// Short and ended by LF alone: the scan pads it with blanks to the record that KONTAKTE.DAT holds.
const std::string kBenShort = "03 08 1950 " + test::Padded("Hochzeitstag", 32) + " Ben";
const std::string kFar = EventLine(6, 1, "1960", "Geburtstag", "Fern");
const std::string kHidden = EventLine(3, 9, "1980", "Geburtstag", "Versteckt");
const std::string kOmaOtherYear = EventLine(3, 7, "1956", "Geburtstag", "Oma");
const std::string kHanna = EventLine(3, 6, "", "Namenstag", "Hanna");

TEST(ContactsScan, FollowsTheEventFileAndLeavesOutWhatItAnnouncedAlready) {
  test::AnnounceHarness h(kTuesday7March1995);
  RecordingReports reports;
  reports.Attach(h);
  // Behind the Ctrl-Z, kHidden is never announced from EREIGNIS.DAT: only announced lines count.
  h.WriteEvents(kOma + kBenShort + "\n" + kFar + "\x1A" + kHidden);
  h.dir.Write("KONTAKTE.DAT",
              kHanna + kOma + PaddedLine(kBenShort) + kOmaOtherYear + kHidden + kFar);

  h.announcer->Refresh();

  const Announced expected =
      EventFileAlone(kOma + kBenShort + "\n" + kFar + kHanna + kOmaOtherYear + kHidden);
  EXPECT_EQ(h.Announcement(), expected.text);
  EXPECT_EQ(h.melodies.played, expected.melodies);
  EXPECT_EQ(Occurrences(h.Announcement(), "Oma hat heute 40sten Geburtstag."), 1u);
  EXPECT_EQ(Occurrences(h.Announcement(), "Ben hat morgen 45sten Hochzeitstag."), 1u);
  EXPECT_EQ(reports.got.events,
            (std::vector<std::string>{kOma.substr(0, 80), kBenShort, kHanna.substr(0, 80),
                                      kOmaOtherYear.substr(0, 80), kHidden.substr(0, 80)}));
  EXPECT_TRUE(h.state.EventPending);
  EXPECT_TRUE(h.boxes.boxes.empty());

  // The lines of the last scan are forgotten: with Oma gone from EREIGNIS.DAT, the address book's
  // Oma is announced.
  h.WriteEvents(kFar);
  h.announcer->Refresh();
  EXPECT_EQ(
      h.Announcement(),
      EventFileAlone(kFar + kHanna + kOma + PaddedLine(kBenShort) + kOmaOtherYear + kHidden).text);
}

TEST(ContactsScan, TheContactsAloneAreAnnouncedWithoutAnEventFile) {
  test::AnnounceHarness h(kTuesday7March1995);
  h.dir.Write("KONTAKTE.DAT", kHanna + kFar);
  h.announcer->Refresh();
  EXPECT_EQ(h.Announcement(), EventFileAlone(kHanna).text);
  EXPECT_NE(h.Announcement().find("Hanna hatte gestern Namenstag."), std::string::npos);
  EXPECT_TRUE(h.state.EventPending);
}

// KONTAKTE.DAT that is missing or cannot be read leaves the announcement of EREIGNIS.DAT exactly
// as it is without one, with no box and no report.
TEST(ContactsScan, AContactsFileThatCannotBeReadAddsNothing) {
  using namespace test::not_regular;
  const std::string events = kOma + "03 08 1950 Fest\x07 Ben\r\n" + kFar;
  const struct {
    const char* name;
    void (*make)(test::TempDir& dir);
  } kinds[] = {
      {"missing", [](test::TempDir&) {}},
      {"empty", [](test::TempDir& dir) { dir.Write("KONTAKTE.DAT", ""); }},
      {"a directory", [](test::TempDir& dir) { kDirectory.make(dir.File("KONTAKTE.DAT")); }},
      {"a FIFO", [](test::TempDir& dir) { kFifo.make(dir.File("KONTAKTE.DAT")); }},
      {"a link to /dev/zero",
       [](test::TempDir& dir) { kLinkToDevZero.make(dir.File("KONTAKTE.DAT")); }},
      {"a link to itself",
       [](test::TempDir& dir) { kLinkToItself.make(dir.File("KONTAKTE.DAT")); }},
      {"beyond the bound",
       [](test::TempDir& dir) {
         test::WriteSparse(dir.File("KONTAKTE.DAT"), kHanna, test::kFileBound + 1);
       }},
  };
  const Announced alone = EventFileAlone(events);
  ASSERT_EQ(alone.boxes, 1u);  // the control character of EREIGNIS.DAT still warns
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    test::AnnounceHarness h(kTuesday7March1995);
    h.WriteEvents(events);
    kind.make(h.dir);
    h.announcer->Refresh();
    EXPECT_EQ(h.Announcement(), alone.text);
    EXPECT_EQ(h.melodies.played, alone.melodies);
    EXPECT_EQ(h.boxes.boxes.size(), alone.boxes);

    test::AnnounceHarness reported(kTuesday7March1995);
    RecordingReports reports;
    reports.Attach(reported);
    reported.WriteEvents(events);
    kind.make(reported.dir);
    reported.announcer->Refresh();
    EXPECT_EQ(reports.got.events.size(), 2u);
    EXPECT_EQ(reports.got.controlLines, std::vector<std::size_t>{2});
    EXPECT_TRUE(reports.got.utf8Lines.empty());
    EXPECT_TRUE(reports.got.oversize.empty());
    EXPECT_TRUE(reported.boxes.boxes.empty());
  }
}

// Cards can carry control characters and UTF-8 bytes; the program's own file warns of neither.
TEST(ContactsScan, ControlCharactersAndUtf8InTheContactsDrawNoBoxAndNoReport) {
  const std::string contacts = EventLine(3, 7, "1960", "Geburtstag", "J\xC3\xBCrgen") +
                               EventLine(3, 8, "0000", "Fest\x07", "Tab\tTom");
  for (const bool withReports : {false, true}) {
    SCOPED_TRACE(withReports ? "with reports" : "with boxes");
    test::AnnounceHarness h(kTuesday7March1995);
    RecordingReports reports;
    if (withReports) {
      reports.Attach(h);
    }
    h.WriteEvents(kFar);
    h.dir.Write("KONTAKTE.DAT", contacts);
    h.announcer->Refresh();
    EXPECT_TRUE(h.boxes.boxes.empty());
    EXPECT_TRUE(reports.got.controlLines.empty());
    EXPECT_TRUE(reports.got.utf8Lines.empty());
    // Still announced, as EREIGNIS.DAT's lines are.
    EXPECT_EQ(h.Announcement(), EventFileAlone(contacts).text);
    EXPECT_EQ(reports.got.events.size(), withReports ? 2u : 0u);
  }
}

// An EREIGNIS.DAT beyond the bound adds nothing and is reported; the contacts still come.
TEST(ContactsScan, AnEventFileBeyondTheBoundLeavesTheContacts) {
  test::AnnounceHarness h(kTuesday7March1995);
  RecordingReports reports;
  reports.Attach(h);
  test::WriteSparse(h.dir.File("EREIGNIS.DAT"), kOma, test::kFileBound + 1);
  h.dir.Write("KONTAKTE.DAT", kOma);
  h.announcer->Refresh();
  EXPECT_EQ(h.Announcement(), EventFileAlone(kOma).text);
  EXPECT_EQ(reports.got.oversize, std::vector<std::int64_t>{test::kFileBound + 1});
}

// A failure to read KONTAKTE.DAT never stops the program: what EREIGNIS.DAT gave stays, and so
// does what was read of KONTAKTE.DAT before a failure to close it.
TEST(ContactsScan, AFailureToReadTheContactsIsPassedOver) {
  const std::string events = kOma + kFar;
  const struct {
    sys::Call call;
    std::string expected;
  } cases[] = {
      {sys::Call::Read, EventFileAlone(events).text},
      {sys::Call::Close, EventFileAlone(events + kHanna).text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(test::CallName(c.call));
    test::AnnounceHarness h(kTuesday7March1995);
    h.WriteEvents(events);
    h.dir.Write("KONTAKTE.DAT", kHanna);
    test::FailingCalls failing(c.call, 0, EIO, "KONTAKTE.DAT");
    EXPECT_NO_THROW(h.announcer->Refresh());
    EXPECT_GT(failing.Failed(), 0);
    EXPECT_EQ(h.Announcement(), c.expected);
    EXPECT_TRUE(h.boxes.boxes.empty());
  }
}

}  // namespace
}  // namespace jb
