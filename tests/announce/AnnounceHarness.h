/*
 * Lets a test run the announcer on files in a temporary directory and read the result back. The
 * test writes the event file, calls the announcer and compares the announcement.
 */
#pragma once
// An Announcer over a fresh WorkDir, with a fake clock, recorded melodies and scripted boxes.

#include <memory>
#include <string>

#include "announce/Announcer.h"
#include "tests/fakes/EventLine.h"
#include "tests/fakes/FakePlatform.h"
#include "tests/fakes/TempDir.h"

namespace jb::test {

struct AnnounceHarness {
  explicit AnnounceHarness(TDateStamp now, int alarmDays = 2,
                           std::unique_ptr<TextSinkFactory> sinks = nullptr)
      : clock(now) {
    FillNameTables(state);
    state.WorkDir = dir.Path();
    state.Now = now;
    state.AlarmDays = static_cast<std::int16_t>(alarmDays);
    announcer = std::make_unique<Announcer>(state, clock, melodies, boxes, std::move(sinks));
  }

  void WriteEvents(std::string_view bytes) const { dir.Write("EREIGNIS.DAT", bytes); }
  std::string Announcement() const { return dir.Read("ANSAGE.TXT"); }

  // The announcer works on the members above it, so it is declared last and destroyed first.
  TempDir dir;
  AnnounceState state;
  FakeClock clock;
  RecordingMelodies melodies;
  ScriptedBoxes boxes;
  std::unique_ptr<Announcer> announcer;
};

}  // namespace jb::test
