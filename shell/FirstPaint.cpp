#include "shell/FirstPaint.h"

#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace jb {

void NoteFirstPaint() {
  static bool noted = false;
  if (noted)
    return;
  noted = true;
  const char* value = std::getenv(kExitAfterFirstPaintVariable);
  if (value == nullptr || std::strcmp(value, "1") != 0)
    return;
  // The frame is flushed to the window system right after the paint handlers return; ending from
  // a zero timer lets that happen first, and _Exit keeps teardown out of the measurement.
  QTimer::singleShot(0, [] {
    std::fflush(stdout);
    std::_Exit(0);
  });
}

}  // namespace jb
