#pragma once
// ANSAGE.TXT on the screen: its lines as they stand, the three of the header in green and the
// sentences below them in red, one under the other from the top.

#include <cstdint>
#include <string>

#include "announce/DrawSurface.h"

namespace jb {

class AnnouncementPainter {
 public:
  // Draws workDir's ANSAGE.TXT on surface down to lowest, the lowest y (in pixels) at which a line
  // may still begin, after blanking the rows of the previous drawing: a surface that was not
  // erased shows no line of it below the new ones. Throws IoError when the file cannot be read.
  void Show(DrawSurface& surface, const std::string& workDir, int lowest);
  // The lines the last drawing showed.
  std::int16_t ShownLineCount() const { return ShownLines; }

 private:
  std::int16_t ShownLines = 0;
};

}  // namespace jb
