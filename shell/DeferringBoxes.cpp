/*
 * Passes beeps and boxes on to target_ at once, or queues them in held_ while holding_ is set. The
 * queue is emptied by ShowHeld alone, which Release schedules through the deferrer and
 * ReleaseQuietly leaves to the caller.
 */
#include "shell/DeferringBoxes.h"

#include <utility>

namespace jb {

DeferringBoxes::DeferringBoxes(MessageBoxService& target, Deferrer defer)
    : target_(target), defer_(std::move(defer)) {}

void DeferringBoxes::Hold() {
  holding_ = true;
}

void DeferringBoxes::Release() {
  holding_ = false;
  if (!held_.empty())
    defer_([this] { ShowHeld(); });
}

void DeferringBoxes::ReleaseQuietly() {
  holding_ = false;
}

void DeferringBoxes::ShowHeld() {
  // A box shown here lets the window repaint, which may hold more; the loop that is already
  // running shows those too, in order.
  if (showing_)
    return;
  showing_ = true;
  while (!held_.empty()) {
    // Taken off the queue before it is shown, since the box's event loop may add entries or call
    // ShowHeld again.
    Held next = std::move(held_.front());
    held_.pop_front();
    if (next.isBeep) {
      target_.Beep(next.kind);
    } else {
      target_.Show(next.owner, next.text, next.caption, next.buttons);
    }
  }
  showing_ = false;
}

void DeferringBoxes::Beep(BeepKind kind) {
  if (!holding_) {
    target_.Beep(kind);
    return;
  }
  held_.push_back({true, kind, BoxOwner::None, {}, {}, BoxButtons::Ok});
}

BoxAnswer DeferringBoxes::Show(BoxOwner owner, std::string_view text, std::string_view caption,
                               BoxButtons buttons) {
  if (!holding_)
    return target_.Show(owner, text, caption, buttons);
  held_.push_back(
      {false, BeepKind::Exclamation, owner, std::string(text), std::string(caption), buttons});
  // The caller goes on with this answer before the box is seen: Ok for an Ok box, Yes for other
  // button sets.
  return buttons == BoxButtons::Ok ? BoxAnswer::Ok : BoxAnswer::Yes;
}

// Fatal texts are not held, even between Hold and Release.
void DeferringBoxes::ShowFatal(std::string_view text) {
  target_.ShowFatal(text);
}

}  // namespace jb
