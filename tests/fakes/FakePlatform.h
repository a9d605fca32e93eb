#pragma once
// Scripted fakes of the platform services, shared by the tests of every subsystem.

#include <cstdio>
#include <deque>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/Cp1252.h"
#include "base/Platform.h"
#include "calendar/Clock.h"

namespace jb::test {

// Windows-1252 bytes as a reader of a test's message wants them: in UTF-8, so that umlauts show
// as such, with control characters, quotes and backslashes escaped C-style.
inline std::string Readable(std::string_view bytes) {
  std::string out;
  for (const char byte : bytes) {
    const char32_t code = Cp1252ToUnicode(static_cast<std::uint8_t>(byte));
    switch (code) {
      case U'"':
        out += "\\\"";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case U'\t':
        out += "\\t";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\n':
        out += "\\n";
        break;
      default:
        if (IsControlCharacter(code)) {
          char escaped[5];
          std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(byte));
          out += escaped;
        } else {
          AppendUtf8(out, code);
        }
    }
  }
  return out;
}

inline const char* BoxOwnerName(BoxOwner owner) {
  switch (owner) {
    case BoxOwner::None:
      return "None";
    case BoxOwner::MainWindow:
      return "MainWindow";
    case BoxOwner::Focus:
      return "Focus";
  }
  return "?";
}

inline const char* BoxButtonsName(BoxButtons buttons) {
  switch (buttons) {
    case BoxButtons::Ok:
      return "Ok";
    case BoxButtons::YesNo:
      return "YesNo";
  }
  return "?";
}

// Every beep and box in order; Show answers from a script, then with defaultAnswer.
class ScriptedBoxes : public MessageBoxService {
 public:
  struct Box {
    BoxOwner owner;
    std::string text;
    std::string caption;
    BoxButtons buttons;
    bool fatal = false;

    friend bool operator==(const Box&, const Box&) = default;
    friend void PrintTo(const Box& box, std::ostream* os) {
      *os << "{owner " << BoxOwnerName(box.owner) << ", text \"" << Readable(box.text)
          << "\", caption \"" << Readable(box.caption) << "\", buttons "
          << BoxButtonsName(box.buttons) << (box.fatal ? ", fatal}" : "}");
    }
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
  void ShowFatal(std::string_view text) override { boxes.push_back(Fatal(text)); }

  // The box a fatal stop with text leaves behind.
  static Box Fatal(std::string_view text) {
    return {BoxOwner::None, std::string(text), {}, BoxButtons::Ok, true};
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
