#pragma once
// What the window does where reading meets a limit: an EREIGNIS.DAT beyond kMaxFileBytes, which
// the scan does not read. It does not end the program. Its box comes once per run, after a paint
// and never inside one, as the Zeichensatz box does: the box over the window uncovers it again as
// it closes, and every paint would raise it anew. The menu commands' boxes for the same limit
// come in their place, under CommandCaption.

#include <cstdint>
#include <string_view>

#include "announce/Announcer.h"
#include "base/Platform.h"
#include "shell/DeferringBoxes.h"

namespace jb {

// The scan's box for a file it did not read: FileTooLargeText, then this; after the exclamation
// beep, with OK.
inline constexpr std::string_view kOversizeScanText = " Die Ansage nennt keine Ereignisse daraus.";
inline constexpr std::string_view kOversizeScanCaption = "Ereignisse";

class ReadLimitNotice : public OversizeFileReport {
 public:
  // Listens to announcer's scans from now on; the boxes go to boxes through defer.
  ReadLimitNotice(Announcer& announcer, MessageBoxService& boxes, Deferrer defer);

  void OversizeFile(std::int64_t size) override;
  // Called at the end of each paint of the main window: a box that is due is shown once control
  // is back in the event loop.
  void AfterPaint();

 private:
  MessageBoxService& boxes_;
  Deferrer defer_;
  bool due_ = false;
  bool shown_ = false;
  std::int64_t size_ = 0;
};

// The caption of the box that refuses menu command id (see MenuCommands.h).
std::string_view CommandCaption(int id);

}  // namespace jb
