#include "shell/WindowPlacement.h"

#include <algorithm>

namespace jb {

namespace {

// The part of the frame's top that must lie on a screen for the window to be grabbed and moved:
// its title strip, of which at least a hand's width must show.
constexpr int kTitleStripHeight = 24;
constexpr int kGrabWidth = 48;
constexpr int kGrabHeight = 8;

// The length of the overlap of [a, a + aLength) and [b, b + bLength); 0 when they do not meet.
int Overlap(int a, int aLength, int b, int bLength) {
  const long low = std::max<long>(a, b);
  const long high = std::min<long>(static_cast<long>(a) + aLength, static_cast<long>(b) + bLength);
  return high > low ? static_cast<int>(high - low) : 0;
}

bool Reachable(const TOptionsRecord& frame, const std::vector<ScreenRect>& screens) {
  const int stripHeight = std::min<int>(frame.H, kTitleStripHeight);
  const int needWidth = std::min<int>(frame.W, kGrabWidth);
  const int needHeight = std::min(stripHeight, kGrabHeight);
  return std::any_of(screens.begin(), screens.end(), [&](const ScreenRect& screen) {
    return Overlap(frame.X, frame.W, screen.x, screen.width) >= needWidth &&
           Overlap(frame.Y, stripHeight, screen.y, screen.height) >= needHeight;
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
  if (!screens.positionKnown || screens.available.empty() || !screens.primary.IsValid()) {
    return stored;
  }
  if (Reachable(stored, screens.available))
    return stored;
  const ScreenRect& primary = screens.primary;
  stored.X = static_cast<std::int16_t>(Fit(stored.X, stored.W, primary.x, primary.width));
  stored.Y = static_cast<std::int16_t>(Fit(stored.Y, stored.H, primary.y, primary.height));
  return stored;
}

}  // namespace jb
