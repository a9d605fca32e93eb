#pragma once
// The platform services of the program on Qt 6: message boxes and the bell, the wait cursor (both
// shared with every dialog, in widgets/), the local clock and the process exit.

#include "base/Platform.h"
#include "calendar/Clock.h"
#include "widgets/QtMessageBoxService.h"
#include "widgets/QtWaitCursor.h"

class QDate;
class QTime;

namespace jb {

class SystemClock : public Clock {
 public:
  TDateStamp Read() override;
};

// The stamp of a local date and time, with the day of the week counted from 0 = Sunday.
TDateStamp DateStampFrom(const QDate& date, const QTime& time);

class RealProcessExit : public ProcessExit {
 public:
  // Ends the process at once: no destructor, exit handler or buffered output runs.
  [[noreturn]] void Exit(int code) override;
};

}  // namespace jb
