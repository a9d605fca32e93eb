#include "shell/WindowPlacement.h"

#include <algorithm>

namespace jb {

namespace {

// The part of the frame's top that must lie on a screen for the window to be grabbed and moved:
// its title strip, of which at least a hand's width must show.
constexpr int kTitleStripHeight = 24;
constexpr int kGrabWidth = 48;
constexpr int kGrabHeight = 8;

bool Reachable(const TOptionsRecord& frame, const std::vector<QRect>& screens) {
  const QRect strip(frame.X, frame.Y, frame.W, std::min<int>(frame.H, kTitleStripHeight));
  const int needWidth = std::min(strip.width(), kGrabWidth);
  const int needHeight = std::min(strip.height(), kGrabHeight);
  return std::any_of(screens.begin(), screens.end(), [&](const QRect& screen) {
    const QRect shown = strip.intersected(screen);
    return shown.width() >= needWidth && shown.height() >= needHeight;
  });
}

// position moved so that [position, position + extent) lies within [low, low + room) where it
// can, else to low.
int Fit(int position, int extent, int low, int room) {
  const int high = low + std::max(room - extent, 0);
  return std::clamp(position, low, high);
}

}  // namespace

TOptionsRecord CorrectPlacement(TOptionsRecord stored, const ScreenLayout& screens) {
  stored.W = std::max<std::int16_t>(stored.W, kMinimumFrameWidth);
  stored.H = std::max<std::int16_t>(stored.H, kMinimumFrameHeight);
  if (!screens.positionKnown || screens.available.empty() || !screens.primary.isValid()) {
    return stored;
  }
  if (Reachable(stored, screens.available))
    return stored;
  const QRect& primary = screens.primary;
  stored.X = static_cast<std::int16_t>(Fit(stored.X, stored.W, primary.x(), primary.width()));
  stored.Y = static_cast<std::int16_t>(Fit(stored.Y, stored.H, primary.y(), primary.height()));
  return stored;
}

}  // namespace jb
