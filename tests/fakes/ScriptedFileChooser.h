#pragma once
// A scripted file dialog: answers each Choose with the next path of its script (nothing: the
// dialog was cancelled) and records what it was asked to choose.

#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/Platform.h"

namespace jb {

inline void PrintTo(FileChoice choice, std::ostream* os) {
  *os << (choice == FileChoice::Open ? "FileChoice::Open" : "FileChoice::Save");
}

namespace test {

class ScriptedFileChooser : public FileChooser {
 public:
  std::optional<std::string> Choose(FileChoice choice) override {
    calls.push_back(choice);
    if (onChoose)
      onChoose(choice);
    if (answers.empty())
      return std::nullopt;  // beyond the script: cancelled
    std::optional<std::string> answer = answers.front();
    answers.pop_front();
    return answer;
  }

  std::deque<std::optional<std::string>> answers;
  std::vector<FileChoice> calls;
  std::function<void(FileChoice)> onChoose;  // runs while the dialog is "open"
};

}  // namespace test
}  // namespace jb
