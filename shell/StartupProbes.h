#pragma once
// The start-up probes. With JB_EXIT_AFTER_FIRST_PAINT=1 in the environment the program ends as soon
// as its first window (the main window, or a box that ends the start) has been painted for the
// first time, so that a benchmark can time process start to first paint and take the peak memory
// of exactly that span. With JB_FAIL_ON_EARLY_FORK=1 a fork before the first paint ends it at
// once, so that a test can show that none happens.
// Without the variables the program behaves as if the hooks were not there.

namespace jb {

inline constexpr char kExitAfterFirstPaintVariable[] = "JB_EXIT_AFTER_FIRST_PAINT";
inline constexpr char kFailOnEarlyForkVariable[] = "JB_FAIL_ON_EARLY_FORK";

// The exit code of a fork before the first paint, and what it writes to the standard error.
inline constexpr int kEarlyForkExitCode = 86;
inline constexpr char kEarlyForkMessage[] = "tivola: a fork before the first paint\n";

// Called at the top of main, before any other thread is started. When JB_FAIL_ON_EARLY_FORK is 1,
// any fork of the process, from whichever thread and library, before NoteFirstPaint ends it with
// kEarlyForkExitCode. A fork while another thread holds a lock of the allocator (fontconfig starts
// on a thread of its own) leaves the child waiting for that lock for ever, so none may happen.
void FailOnEarlyFork();

// Called by the main window at the end of each paint; only the first call counts. When the
// variable is set to 1, the process ends with exitCode once control is back in the event loop
// (the painted frame has been handed to the window system by then). Nothing is saved. A start
// whose one window is a box that ends it (shell/NoAnswerBox.h) calls it with the exit code that
// follows the box.
void NoteFirstPaint(int exitCode = 0);

}  // namespace jb
