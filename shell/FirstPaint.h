#pragma once
// The start-up measurement hook. With JB_EXIT_AFTER_FIRST_PAINT=1 in the environment the program
// ends as soon as its main window has been painted for the first time, so that a benchmark can
// time process start to first paint and take the peak memory of exactly that span.

namespace jb {

inline constexpr char kExitAfterFirstPaintVariable[] = "JB_EXIT_AFTER_FIRST_PAINT";

// Called by the main window at the end of each paint; only the first call counts. When the
// variable is set to 1, the process ends with exit code 0 once control is back in the event loop
// (the painted frame has been handed to the window system by then). Nothing is saved.
void NoteFirstPaint();

}  // namespace jb
