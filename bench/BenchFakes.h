#pragma once
// Platform services that cost nothing, so that a benchmark times the program's own work.

#include <cstdint>
#include <string_view>

#include "base/Platform.h"

namespace jb::bench {

// Answers every box at once with the same answer and records nothing.
class SilentBoxes : public MessageBoxService {
 public:
  explicit SilentBoxes(BoxAnswer answer = BoxAnswer::Ok) : answer_(answer) {}
  void Beep(BeepKind) override {}
  BoxAnswer Show(BoxOwner, std::string_view, std::string_view, BoxButtons) override {
    return answer_;
  }
  void ShowFatal(std::string_view) override {}

 private:
  BoxAnswer answer_;
};

class NoWaitCursor : public WaitCursor {
 public:
  void Begin() override {}
  void End() override {}
};

class SilentMelodies : public MelodyRequest {
 public:
  void PlayMelody(std::uint8_t) override {}
};

}  // namespace jb::bench
