#pragma once
// What the window does where reading meets a limit: an EREIGNIS.DAT beyond kMaxFileBytes, which
// the scan does not read, and memory that runs out while the announcement is written. Neither
// ends the program. Their boxes come once per run, after a paint and never inside one, as the
// Zeichensatz box does: the box over the window uncovers it again as it closes, and every paint
// would raise it anew. The menu commands' boxes for the same limits come in their place, under
// CommandCaption.

#include <cstdint>
#include <functional>
#include <string_view>

#include "announce/Announcer.h"
#include "base/Platform.h"
#include "shell/DeferringBoxes.h"

namespace jb {

// The scan's box for a file it did not read: FileTooLargeText, then this; after the exclamation
// beep, with OK.
inline constexpr std::string_view kOversizeScanText = " Die Ansage nennt keine Ereignisse daraus.";
inline constexpr std::string_view kOversizeScanCaption = "Ereignisse";
// The caption of the box for a refresh whose memory ran out (kOutOfMemoryText).
inline constexpr std::string_view kRefreshCaption = "Ansage";

class ReadLimitNotice : public OversizeFileReport {
 public:
  // Listens to announcer's scans from now on; the boxes go to boxes through defer.
  ReadLimitNotice(Announcer& announcer, MessageBoxService& boxes, Deferrer defer);

  void OversizeFile(std::int64_t size) override;
  // Runs a refresh of the announcement; false when its memory ran out, which is told after the
  // next paint. The announcement is then unfinished and not to be drawn.
  bool Refresh(const std::function<void()>& refresh);
  // Called at the end of each paint of the main window: a box that is due is shown once control
  // is back in the event loop.
  void AfterPaint();

 private:
  struct Notice {
    bool due = false;
    bool shown = false;
  };
  void ShowOnce(Notice& notice, std::function<void()> show);

  MessageBoxService& boxes_;
  Deferrer defer_;
  Notice oversize_;
  Notice memory_;
  std::int64_t size_ = 0;
};

// The caption of the box that refuses menu command id (see MenuCommands.h).
std::string_view CommandCaption(int id);

}  // namespace jb
