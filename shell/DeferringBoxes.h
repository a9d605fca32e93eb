#pragma once
// Message boxes that wait for the end of a paint. A box runs its own event loop, and Qt must not
// run one inside a paint; the boxes that a rescan raises while the window paints (a faulty event
// line, "Kein Sound-Treiber") are held and shown right after it. Nobody reads their answers.

#include <deque>
#include <functional>
#include <string>

#include "base/Platform.h"

namespace jb {

// Runs an action once control is back in the event loop.
using Deferrer = std::function<void(std::function<void()>)>;

class DeferringBoxes : public MessageBoxService {
 public:
  DeferringBoxes(MessageBoxService& target, Deferrer defer);

  // From now on beeps and boxes are held.
  void Hold();
  // Holding ends; what was held is shown through the deferrer, after the current event.
  void Release();
  // Holding ends without scheduling anything; ShowHeld shows what was held.
  void ReleaseQuietly();
  // Shows the held beeps and boxes now, in the order they arose.
  void ShowHeld();

  void Beep(BeepKind kind) override;
  // While holding: held, answered OK or Yes at once.
  BoxAnswer Show(BoxOwner owner, std::string_view text, std::string_view caption,
                 BoxButtons buttons) override;
  void ShowFatal(std::string_view text) override;

 private:
  struct Held {
    bool isBeep;
    BeepKind kind;
    BoxOwner owner;
    std::string text;
    std::string caption;
    BoxButtons buttons;
  };

  MessageBoxService& target_;
  Deferrer defer_;
  std::deque<Held> held_;
  bool holding_ = false;
  bool showing_ = false;
};

}  // namespace jb
