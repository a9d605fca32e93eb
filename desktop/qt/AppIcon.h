#pragma once
// The program's icon, the flower, as built into the program, and the name under which the
// desktop knows the program and its icon.

class QIcon;

namespace jb {

// Base name of the desktop entry (jahresbote.desktop) and of the installed icon files; Wayland
// compositors match the window to the entry by it (QGuiApplication::setDesktopFileName).
inline constexpr char kDesktopName[] = "jahresbote";

// The flower in every pixel size built into the program, for the window icon.
QIcon JahresboteIcon();

}  // namespace jb
