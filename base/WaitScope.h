#pragma once
// The hourglass over one piece of work: shown at the start, ended on every way out, an exception
// included, and lifted early where a box follows, so that it never stands over one.

#include "base/Platform.h"

namespace jb {

class WaitScope {
 public:
  explicit WaitScope(WaitCursor& cursor) : cursor_(cursor) { cursor_.Begin(); }
  ~WaitScope() { Lift(); }
  WaitScope(const WaitScope&) = delete;
  WaitScope& operator=(const WaitScope&) = delete;

  // Ends the hourglass now; later calls do nothing.
  void Lift() {
    if (shown_) {
      cursor_.End();
      shown_ = false;
    }
  }
  // Shows it again after a Lift, for work that goes on once the box is answered.
  void Resume() {
    if (!shown_) {
      cursor_.Begin();
      shown_ = true;
    }
  }

 private:
  WaitCursor& cursor_;
  bool shown_ = true;
};

}  // namespace jb
