#pragma once
// The platform services of the program on Qt 6: message boxes and the bell, the wait cursor (both
// shared with every dialog, in widgets/) and the process exit. The local clock needs no Qt
// (calendar/LocalClock.h).

#include "base/Platform.h"
#include "widgets/QtMessageBoxService.h"
#include "widgets/QtWaitCursor.h"

namespace jb {

class RealProcessExit : public ProcessExit {
 public:
  // Ends the process at once: no destructor, exit handler or buffered output runs.
  [[noreturn]] void Exit(int code) override;
};

}  // namespace jb
