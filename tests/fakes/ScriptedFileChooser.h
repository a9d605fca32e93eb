#pragma once
// A scripted file dialog: answers each Choose with the next path of its script (nothing: the
// dialog was cancelled) and records what it was asked to choose, and of which format.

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

inline void PrintTo(ExchangeFormat format, std::ostream* os) {
  switch (format) {
    case ExchangeFormat::Text:
      *os << "ExchangeFormat::Text";
      return;
    case ExchangeFormat::VCard:
      *os << "ExchangeFormat::VCard";
      return;
    case ExchangeFormat::ICalendar:
      *os << "ExchangeFormat::ICalendar";
      return;
  }
  *os << "ExchangeFormat(" << static_cast<int>(format) << ")";
}

namespace test {

class ScriptedFileChooser : public FileChooser {
 public:
  std::optional<std::string> Choose(FileChoice choice, ExchangeFormat format) override {
    calls.push_back(choice);
    formats.push_back(format);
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
  std::vector<ExchangeFormat> formats;       // of each call, in the same order
  std::function<void(FileChoice)> onChoose;  // runs while the dialog is "open"
};

}  // namespace test
}  // namespace jb
