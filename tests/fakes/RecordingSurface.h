/*
 * Keeps text output in memory as a list that a test can compare with what it expects. SetTextColor
 * only changes the current colour; TextOut stores a copy of the bytes together with that colour,
 * so a later colour change leaves earlier entries as they were.
 */
#pragma once
// A DrawSurface that records what is drawn on it, each text with the colour in force.

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "announce/DrawSurface.h"
#include "tests/fakes/FakePlatform.h"

namespace jb::test {

struct DrawnText {
  int x;
  int y;
  Rgb colour;
  std::string text;
};

inline bool operator==(const DrawnText& a, const DrawnText& b) {
  return a.x == b.x && a.y == b.y && a.colour == b.colour && a.text == b.text;
}

// GoogleTest finds this by its name and shows entries through it when a comparison fails.
inline void PrintTo(const DrawnText& d, std::ostream* os) {
  *os << "(" << d.x << ", " << d.y << ", rgb " << int{d.colour.red} << "/" << int{d.colour.green}
      << "/" << int{d.colour.blue} << ", \"" << Readable(d.text) << "\")";
}

class RecordingSurface : public DrawSurface {
 public:
  void SetTextColor(Rgb colour) override { colour_ = colour; }
  void TextOut(int x, int y, std::string_view bytes) override {
    drawn.push_back({x, y, colour_, std::string(bytes)});
  }
  std::vector<DrawnText> drawn;

 private:
  // Text drawn before the first SetTextColor is recorded as white.
  Rgb colour_{255, 255, 255};
};

inline constexpr Rgb kGreen{0, 128, 0};
inline constexpr Rgb kRed{192, 0, 0};

}  // namespace jb::test
