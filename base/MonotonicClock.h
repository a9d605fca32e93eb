#pragma once
// Time that only runs forward, for how long ago something happened on screen. It knows no date
// and no time of day, and a change of the system clock does not move it; the date comes from
// Clock (calendar/Clock.h).

#include <chrono>

namespace jb {

class MonotonicClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~MonotonicClock() = default;
  virtual TimePoint Now() = 0;
};

// The system's steady clock.
class SteadyClock final : public MonotonicClock {
 public:
  TimePoint Now() override { return std::chrono::steady_clock::now(); }
};

}  // namespace jb
