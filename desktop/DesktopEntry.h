#pragma once
// What the program's two desktop entries share: the autostart entry, written at run time, and the
// entry installed into share/applications, written at install time for the prefix installed to
// (by the tool DesktopEntryValues, which the install script runs).

#include <string>
#include <string_view>

namespace jb {

// The window class of the program's windows (Qt takes it from the application's name), by which
// docks and task bars match a window to its entry (StartupWMClass).
inline constexpr char kWindowClass[] = "MyProgram";

// The Exec value that runs the program at path with no arguments, quoted as the Desktop Entry
// rules require: plain where it holds only letters, digits and / . _ + -, else in double quotes
// with " ` $ \ escaped, % doubled, and then escaped once more as a string value.
std::string DesktopExecValue(std::string_view path);

}  // namespace jb
