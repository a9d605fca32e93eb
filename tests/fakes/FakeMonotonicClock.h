#pragma once
// A monotonic clock that stands still until the test moves it on.

#include <chrono>

#include "base/MonotonicClock.h"

namespace jb::test {

class FakeMonotonicClock : public MonotonicClock {
 public:
  TimePoint Now() override { return now; }
  void Advance(std::chrono::milliseconds step) { now += step; }

  TimePoint now{};
};

}  // namespace jb::test
