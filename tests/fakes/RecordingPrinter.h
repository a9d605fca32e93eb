#pragma once
// A scripted printer: keeps every stream it is given, and refuses jobs while told to, as a
// printer that cannot be reached does.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Platform.h"

namespace jb::test {

class RecordingPrinter : public Printer {
 public:
  bool Print(std::string_view stream) override {
    ++calls;
    if (onPrint)
      onPrint();
    if (refuse)
      return false;
    printed.emplace_back(stream);
    return true;
  }

  // The streams of the jobs it took, in order; refused ones are not kept.
  std::vector<std::string> printed;
  int calls = 0;
  bool refuse = false;
  std::function<void()> onPrint;  // runs as each job is handed over
};

}  // namespace jb::test
