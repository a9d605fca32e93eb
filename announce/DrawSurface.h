#pragma once
// Where the announcement is drawn: text at a point in a colour, with the point at the left end of
// the text's bottom edge. The window draws through a QPainter; tests record the calls.

#include <cstdint>
#include <string_view>

namespace jb {

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;

  friend bool operator==(const Rgb&, const Rgb&) = default;
};

class DrawSurface {
 public:
  virtual ~DrawSurface() = default;
  // The colour of the text drawn from now on.
  virtual void SetTextColor(Rgb colour) = 0;
  // Draws bytes (Windows-1252) with the bottom of the text at y, over an opaque background, so
  // that blanks paint out what was drawn there before.
  virtual void TextOut(int x, int y, std::string_view bytes) = 0;
};

}  // namespace jb
