#pragma once
// The system clock in local time, without Qt: the clock of the program and of the terminal
// command alike.

#include <ctime>

#include "calendar/Clock.h"

namespace jb {

// The moment when in the local time zone (TZ, else the system's), the day of the week counted
// from 0 = Sunday.
TDateStamp LocalDateStamp(std::time_t when);

class LocalClock : public Clock {
 public:
  TDateStamp Read() override;
};

}  // namespace jb
