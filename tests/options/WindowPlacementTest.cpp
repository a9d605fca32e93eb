/*
 * Checks CorrectPlacement with a table of stored records, each with the screens present and the
 * record that must come back. A frame that can still be reached keeps its position, one that
 * cannot is moved onto a screen, and sizes are held between the minimum and what a screen offers.
 * The record's first value comes back unchanged in every case.
 */
#include "options/WindowPlacement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jb {
namespace {

TEST(WindowPlacementTest, FramesOutOfReachAreBroughtBack) {
  // Left, top, width and height: the second screen begins at 1920, where the primary one ends, and
  // reaches to 3200.
  const ScreenRect primary{0, 0, 1920, 1040};
  const ScreenRect right{1920, 0, 1280, 1024};
  struct Case {
    const char* name;
    TOptionsRecord stored;
    std::vector<ScreenRect> screens;
    // When false, left and top come back as stored, however far off, and only the size is
    // corrected.
    bool positionKnown;
    TOptionsRecord expected;
  };
  // A frame moved back ends flush with the edge it was beyond: left 2000 with width 400 becomes
  // 1920 - 400 = 1520, and top 1038 with height 200 becomes 1040 - 200 = 840. In the title strip
  // case the frame spans 1800 to 3200, with 120 on the primary screen and 1280 on the second, so
  // the second one's position and size apply.
  const std::vector<Case> cases = {
      {"the defaults stay", {}, {primary}, true, {}},
      {"on the second screen it stays",
       {2, 2000, 100, 400, 200},
       {primary, right},
       true,
       {2, 2000, 100, 400, 200}},
      {"half off the left edge stays",
       {2, -300, 50, 400, 200},
       {primary},
       true,
       {2, -300, 50, 400, 200}},
      {"zero size gets the minimum",
       {2, 1, 1, 0, 0},
       {primary},
       true,
       {2, 1, 1, kMinimumFrameWidth, kMinimumFrameHeight}},
      {"negative size gets the minimum",
       {2, 1, 1, -400, -1},
       {primary},
       true,
       {2, 1, 1, kMinimumFrameWidth, kMinimumFrameHeight}},
      {"a screen that went away: back onto the primary one",
       {5, 2000, 100, 400, 200},
       {primary},
       true,
       {5, 1520, 100, 400, 200}},
      {"far above and left", {2, -5000, -5000, 400, 200}, {primary}, true, {2, 0, 0, 400, 200}},
      {"title bar above the top edge",
       {2, 100, -100, 400, 200},
       {primary},
       true,
       {2, 100, 0, 400, 200}},
      {"below the bottom", {2, 100, 1038, 400, 200}, {primary}, true, {2, 100, 840, 400, 200}},
      {"off screen and wider than the primary one: its width, at its left edge",
       {2, 3000, 10, 2500, 200},
       {primary},
       true,
       {2, 0, 10, 1920, 200}},
      {"the largest record: the whole primary screen",
       {2, 1, 1, 32767, 32767},
       {primary},
       true,
       {2, 0, 0, 1920, 1040}},
      {"higher than its screen: its height, from its top; the width stays",
       {2, 100, 50, 400, 1500},
       {primary},
       true,
       {2, 100, 0, 400, 1040}},
      {"exactly the screen's size stays",
       {2, 0, 0, 1920, 1040},
       {primary},
       true,
       {2, 0, 0, 1920, 1040}},
      {"on the second screen: that screen's size",
       {2, 2000, 100, 3000, 3000},
       {primary, right},
       true,
       {2, 1920, 0, 1280, 1024}},
      {"the screen with most of the title strip counts",
       {2, 1800, 10, 1400, 1200},
       {primary, right},
       true,
       {2, 1920, 0, 1280, 1024}},
      {"a screen that went away, too large for the primary one",
       {2, 5000, 5000, 2500, 1500},
       {primary},
       true,
       {2, 0, 0, 1920, 1040}},
      {"no position on this platform: kept",
       {2, -5000, -5000, 10, 10},
       {primary},
       false,
       {2, -5000, -5000, kMinimumFrameWidth, kMinimumFrameHeight}},
      {"no position on this platform: cut only beyond the largest screen",
       {2, 7, 7, 1500, 32767},
       {primary, right},
       false,
       {2, 7, 7, 1500, 1040}},
      {"no position, larger than every screen: the largest one's size",
       {2, 7, 7, 32767, 32767},
       {primary, right},
       false,
       {2, 7, 7, 1920, 1040}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The primary screen is passed apart from the list, as the place for frames that lie on no
    // screen.
    const ScreenLayout layout{c.screens, primary, c.positionKnown};
    EXPECT_EQ(CorrectPlacement(c.stored, layout), c.expected);
  }
}

}  // namespace
}  // namespace jb
