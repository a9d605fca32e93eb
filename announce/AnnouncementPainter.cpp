#include "announce/AnnouncementPainter.h"

#include <array>
#include <cerrno>
#include <cstddef>

#include "base/IoError.h"
#include "base/Paths.h"
#include "base/TextLineReader.h"

namespace jb {

namespace {

constexpr Rgb kHeaderColour{0, 128, 0};
constexpr Rgb kSentenceColour{192, 0, 0};
constexpr int kStartY = 1;
constexpr int kLineStep = 24;
constexpr int kTextX = 8;
constexpr int kEraseX = 1;
constexpr std::size_t kEraseWidth = 119;
constexpr std::size_t kLongestLine = 132;
// Lines below this bottom are sentences: the header has three lines.
constexpr int kHeaderBottom = 72;

}  // namespace

void AnnouncementPainter::Show(DrawSurface& surface, const std::string& workDir, int lowest) {
  TextLineReader file(io_place::kAnnounceRead, io_place::kAnnounceClose);
  if (!file.Open(JoinPath(workDir, kAnnounceFileName))) {
    ThrowIoError(errno, IoCode::ReadError, io_place::kAnnounceOpenRead);
  }
  int y = kStartY;
  surface.SetTextColor(kHeaderColour);

  // Blank rows over the lines of the last drawing, for a paint onto a window that was not erased.
  const std::string blanks(kEraseWidth, ' ');
  while (ShownLines > 0) {
    --ShownLines;
    y += kLineStep;
    surface.TextOut(kEraseX, y, blanks);
  }

  y = kStartY;
  surface.SetTextColor(kHeaderColour);
  std::array<char, kLongestLine> line{};
  while (!file.AtEnd() && y <= lowest) {
    if (y > kHeaderBottom)
      surface.SetTextColor(kSentenceColour);
    const std::size_t length = file.ReadLine(line.data(), line.size());
    ++ShownLines;
    y += kLineStep;
    surface.TextOut(kTextX, y, {line.data(), length});
  }
  file.Close();
}

}  // namespace jb
