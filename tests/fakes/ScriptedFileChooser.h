#pragma once
// A scripted file dialog: answers each Choose with the next path of its script (nothing: the
// dialog was cancelled) and records the flags it was asked with.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Platform.h"

namespace jb::test {

class ScriptedFileChooser : public FileChooser {
 public:
  std::optional<std::string> Choose(std::uint32_t flags) override {
    calls.push_back(flags);
    if (onChoose)
      onChoose(flags);
    if (answers.empty())
      return std::nullopt;  // beyond the script: cancelled
    std::optional<std::string> answer = answers.front();
    answers.pop_front();
    return answer;
  }

  std::deque<std::optional<std::string>> answers;
  std::vector<std::uint32_t> calls;
  std::function<void(std::uint32_t)> onChoose;  // runs while the dialog is "open"
};

}  // namespace jb::test
