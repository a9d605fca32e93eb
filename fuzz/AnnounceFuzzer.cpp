// The whole refresh of the announcement, WriteHeader then ScanEvents, on any EREIGNIS.DAT. The
// first bytes are the clock: the reading the refresh starts from, AlarmDays, and the reading the
// clock gives after each announced event (so midnight may pass during the scan); the rest is the
// event file.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "announce/Announcer.h"
#include "calendar/EventRecord.h"
#include "calendar/EventText.h"
#include "fuzz/FuzzSupport.h"
#include "tests/fakes/FakePlatform.h"

namespace {

jb::TDateStamp TakeStamp(jb::fuzz::ByteReader& in) {
  jb::TDateStamp stamp;
  stamp.Minute = in.Int8();
  stamp.Hour = in.Int8();
  stamp.Day = in.Int8();
  stamp.DayOfWeek = in.Int8();
  stamp.Month = in.Int8();
  stamp.Year = in.Int16();
  return stamp;
}

// The texts of the warning boxes the scan owes before the limit of a run: one box per character
// below 32 among the characters read of a line, the first time those characters are met, showing
// the line up to its first NUL.
std::vector<std::string> ExpectedBoxes(std::string_view events) {
  std::set<std::string> seen;
  std::vector<std::string> boxes;
  for (std::string line : jb::fuzz::ReferenceLines(events)) {
    line.resize(std::min(line.size(), jb::kEventLineWidth));
    if (!seen.insert(line).second) {
      continue;
    }
    for (char c : line) {
      if (static_cast<unsigned char>(c) < 32) {
        boxes.push_back(line.substr(0, line.find('\0')));
      }
    }
  }
  return boxes;
}

std::size_t Count(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + part.size())) {
    ++n;
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using jb::fuzz::Require;
  jb::fuzz::ByteReader in(data, size);
  const jb::TDateStamp now = TakeStamp(in);
  const std::int16_t alarmDays = in.Int16();
  const jb::TDateStamp later = TakeStamp(in);
  const std::string_view events = in.Rest();

  const auto& dir = jb::fuzz::ProcessDir();
  dir.Write("EREIGNIS.DAT", events);

  jb::AnnounceState state;
  jb::FillNameTables(state);
  state.WorkDir = dir.Path();
  state.Now = now;
  state.AlarmDays = alarmDays;
  jb::test::FakeClock clock(later);
  jb::test::RecordingMelodies melodies;
  jb::test::ScriptedBoxes boxes;
  jb::Announcer announcer(state, clock, melodies, boxes);
  announcer.WriteHeader();
  announcer.ScanEvents();

  const std::string announcement = dir.Read("ANSAGE.TXT");
  const std::size_t sentences = melodies.played.size();  // each sentence asks for one melody
  Require(announcement.starts_with("Guten "), "the announcement begins with the greeting");
  Require(Count(announcement, "\r\n") == 3 + 2 * sentences,
          "three header lines, then a sentence and an empty line per melody");
  Require(Count(announcement, "\r") == Count(announcement, "\n") &&
              Count(announcement, "\r") == Count(announcement, "\r\n"),
          "every line of the announcement ends in CR LF, and only there");
  Require(announcement.ends_with("\r\n\r\n"), "the announcement ends in an empty line");
  Require(state.EventPending == (sentences > 0), "EventPending is set by a sentence");
  Require(sentences <= jb::fuzz::ReferenceLines(events).size(), "at most a sentence per line");
  Require(clock.reads == static_cast<int>(sentences), "the clock is read after each sentence");
  for (int melody : melodies.played) {
    Require(melody == 0 || melody == 4 || melody == 6 || melody == 7, "a known melody");
  }

  const std::vector<std::string> expectedBoxes = ExpectedBoxes(events);
  Require(boxes.boxes.size() ==
              std::min(expectedBoxes.size(), static_cast<std::size_t>(jb::kMaxLineWarnings)),
          "one box per control character, up to the limit of a run");
  Require(boxes.beeps.size() == boxes.boxes.size(), "a beep before every box");
  for (std::size_t i = 0; i < boxes.boxes.size(); ++i) {
    const auto& box = boxes.boxes[i];
    Require(box.text == expectedBoxes[i], "the box shows its line");
    Require(!box.fatal && box.owner == jb::BoxOwner::Focus && box.buttons == jb::BoxButtons::Ok &&
                box.caption == jb::kLineCheckCaption,
            "the warning box of the line check");
  }
  return 0;
}
