#pragma once
// Scripted fakes of the platform services, shared by the tests of every subsystem.

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Platform.h"
#include "calendar/Clock.h"

namespace jb::test {

// Every beep and box in order; Show answers from a script, then with defaultAnswer.
class ScriptedBoxes : public MessageBoxService {
 public:
  struct Box {
    BoxOwner owner;
    std::string text;
    std::string caption;
    BoxButtons buttons;
    bool fatal = false;
  };

  void Beep(BeepKind kind) override { beeps.push_back(kind); }
  BoxAnswer Show(BoxOwner owner, std::string_view text, std::string_view caption,
                 BoxButtons buttons) override {
    boxes.push_back({owner, std::string(text), std::string(caption), buttons});
    if (onShow)
      onShow(boxes.back());
    if (answers.empty())
      return buttons == BoxButtons::Ok ? BoxAnswer::Ok : defaultAnswer;
    BoxAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void ShowFatal(std::string_view text) override {
    boxes.push_back({BoxOwner::None, std::string(text), {}, BoxButtons::Ok, true});
  }

  std::vector<BeepKind> beeps;
  std::vector<Box> boxes;
  std::deque<BoxAnswer> answers;
  BoxAnswer defaultAnswer = BoxAnswer::Yes;
  std::function<void(const Box&)> onShow;  // runs while the box is "open"
};

// Returns the scripted readings in turn and repeats the last one.
class FakeClock : public Clock {
 public:
  FakeClock() = default;
  explicit FakeClock(TDateStamp now) : readings{now} {}
  TDateStamp Read() override {
    ++reads;
    TDateStamp stamp = readings.front();
    if (readings.size() > 1)
      readings.pop_front();
    return stamp;
  }
  std::deque<TDateStamp> readings{TDateStamp{}};
  int reads = 0;
};

class RecordingMelodies : public MelodyRequest {
 public:
  void PlayMelody(std::uint8_t n) override { played.push_back(n); }
  std::vector<int> played;
};

class CountingWaitCursor : public WaitCursor {
 public:
  void Begin() override {
    ++depth;
    ++begun;
  }
  void End() override { --depth; }
  int depth = 0;
  int begun = 0;
};

// Thrown by ThrowingExit so that nothing after an exit runs in a test either.
struct ExitCalled {
  int code;
};

class ThrowingExit : public ProcessExit {
 public:
  [[noreturn]] void Exit(int code) override {
    codes.push_back(code);
    throw ExitCalled{code};
  }
  std::vector<int> codes;
};

// A stamp from its parts, for readable test tables.
inline TDateStamp Stamp(int year, int month, int day, int hour = 12, int minute = 0,
                        int dayOfWeek = 0) {
  TDateStamp s;
  s.Year = static_cast<std::int16_t>(year);
  s.Month = static_cast<std::int8_t>(month);
  s.Day = static_cast<std::int8_t>(day);
  s.Hour = static_cast<std::int8_t>(hour);
  s.Minute = static_cast<std::int8_t>(minute);
  s.DayOfWeek = static_cast<std::int8_t>(dayOfWeek);
  return s;
}

}  // namespace jb::test
