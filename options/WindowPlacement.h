#pragma once
// Where the main window may open. OPTIONS.DAT keeps the frame of the last run unchecked; a screen
// that has gone away or a hand-edited file could otherwise put the window where nobody can reach
// it, or give it no room for its menu and an empty scroll range.

#include <vector>

#include "options/TOptionsRecord.h"

namespace jb {

// The smallest outer frame that still shows the menu bar and a line of the announcement.
inline constexpr int kMinimumFrameWidth = 160;
inline constexpr int kMinimumFrameHeight = 100;

// A screen area in pixels, as the platform reports it.
struct ScreenRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool IsValid() const { return width > 0 && height > 0; }
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// The screens as the platform reports them; positionKnown is false where windows cannot learn or
// choose their position (Wayland), and then the stored position is kept as it is.
struct ScreenLayout {
  std::vector<ScreenRect> available;  // each screen's area without panels
  ScreenRect primary;                 // the primary screen's area without panels
  bool positionKnown = true;
};

// stored with a frame too small to use made the minimum size; when its title strip lies on no
// screen, moved onto the primary screen as near to where it was as fits; and a frame wider or
// higher than the screen that holds it (the one with most of its title strip, else the primary one)
// made that screen's size there, along its edge. Where the position is not known, only a size
// beyond every screen is cut, to the largest one's. AlarmDays is kept.
TOptionsRecord CorrectPlacement(TOptionsRecord stored, const ScreenLayout& screens);

}  // namespace jb
