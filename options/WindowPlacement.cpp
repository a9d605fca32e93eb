#include "options/WindowPlacement.h"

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

// How much of the frame's title strip lies on screen, in square pixels; 0 when too little of it
// does to grab it.
long GrabbableArea(const TOptionsRecord& frame, const ScreenRect& screen) {
  const int stripHeight = std::min<int>(frame.H, kTitleStripHeight);
  const int needWidth = std::min<int>(frame.W, kGrabWidth);
  const int needHeight = std::min(stripHeight, kGrabHeight);
  const int width = Overlap(frame.X, frame.W, screen.x, screen.width);
  const int height = Overlap(frame.Y, stripHeight, screen.y, screen.height);
  if (width < needWidth || height < needHeight)
    return 0;
  return static_cast<long>(width) * height;
}

// The screen that holds most of the frame's title strip, or nullptr when none holds enough of it
// for the frame to be grabbed and moved.
const ScreenRect* HomeScreen(const TOptionsRecord& frame, const std::vector<ScreenRect>& screens) {
  const ScreenRect* home = nullptr;
  long best = 0;
  for (const ScreenRect& screen : screens) {
    const long area = GrabbableArea(frame, screen);
    if (area > best) {
      best = area;
      home = &screen;
    }
  }
  return home;
}

// extent made at most room; a frame that had to shrink fills the room from its start, where all of
// it shows.
void Shrink(std::int16_t& position, std::int16_t& extent, int low, int room) {
  if (extent <= room)
    return;
  extent = static_cast<std::int16_t>(room);
  position = static_cast<std::int16_t>(low);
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
  if (screens.available.empty() || !screens.primary.IsValid())
    return stored;
  if (!screens.positionKnown) {
    // The window's screen is not known: only what fits on none of them is certainly too large.
    int width = 0;
    int height = 0;
    for (const ScreenRect& screen : screens.available) {
      width = std::max(width, screen.width);
      height = std::max(height, screen.height);
    }
    stored.W = static_cast<std::int16_t>(std::min<int>(stored.W, std::max(width, 1)));
    stored.H = static_cast<std::int16_t>(std::min<int>(stored.H, std::max(height, 1)));
    return stored;
  }
  const ScreenRect* home = HomeScreen(stored, screens.available);
  const bool reachable = home != nullptr;
  if (!reachable)
    home = &screens.primary;
  // Larger than its screen, the frame would hide its title bar, its menu or its text beyond the
  // edges, at every start, since the size is saved again.
  Shrink(stored.X, stored.W, home->x, home->width);
  Shrink(stored.Y, stored.H, home->y, home->height);
  if (reachable)
    return stored;
  stored.X = static_cast<std::int16_t>(Fit(stored.X, stored.W, home->x, home->width));
  stored.Y = static_cast<std::int16_t>(Fit(stored.Y, stored.H, home->y, home->height));
  return stored;
}

}  // namespace jb
