#pragma once
// A start in a data directory whose running copy does not answer the request to come to the front
// (it is stopped, or hangs): the start says so on the standard error and in a box, since a start
// from the desktop has no terminal, and ends with 1. Two copies never run in one directory.

#include <string>

#include "base/Platform.h"

namespace jb {

inline constexpr char kNoAnswerCaption[] = "Jahresbote";
inline constexpr int kNoAnswerExitCode = 1;

// What the line and the box say, in UTF-8, naming the data directory dataDir.
std::string NoAnswerText(const std::string& dataDir);

// Whether the environment names a window system for the box (DISPLAY, WAYLAND_DISPLAY or
// QT_QPA_PLATFORM): a start from cron or from ssh without one has only the line, where Qt would
// end the program for want of a display.
bool HaveWindowSystem();

// Shows text (UTF-8) in a box of boxes, with the caption "Jahresbote"; needs the application
// object. The box is the start's one window: its first paint counts as the first paint
// (shell/StartupProbes.h, with kNoAnswerExitCode), and JB_REPORT_RAISE reports it
// (desktop/SingleInstance.h) as "QMessageBox <caption>: <text>".
void ShowNoAnswerBox(MessageBoxService& boxes, const std::string& text);

}  // namespace jb
