#pragma once
// The hourglass on Qt 6.

#include "base/Platform.h"

namespace jb {

// Qt's override cursor; End restores what the matching Begin replaced.
class QtWaitCursor : public WaitCursor {
 public:
  void Begin() override;
  void End() override;

 private:
  int depth_ = 0;
};

}  // namespace jb
