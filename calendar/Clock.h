#pragma once
// The system clock in local time, the one place the program learns "now" (LocalClock.h reads it).
// Kept beside TDateStamp, which it fills; the rest of the platform services are in
// base/Platform.h.

#include "calendar/DateStamp.h"

namespace jb {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TDateStamp Read() = 0;
};

}  // namespace jb
