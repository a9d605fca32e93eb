#pragma once
// Starting at login. Desktops that follow the freedesktop Autostart rules start every entry in
// $XDG_CONFIG_HOME/autostart at login, unless it is hidden (Hidden=true) or switched off by the
// desktop's own settings (X-GNOME-Autostart-enabled=false). The program's entry there starts the
// installed launcher, which runs the program in its data directory; from a build tree, where there
// is no launcher, the program offers no such entry.

#include <string>
#include <string_view>

namespace jb {

// The launcher's name beside the installed program (<prefix>/bin/jahresbote beside
// <prefix>/bin/tivola), and the entry's name in the autostart folder.
inline constexpr char kLauncherName[] = "jahresbote";
inline constexpr char kAutostartEntryName[] = "jahresbote.desktop";

// Caption of the box that reports a failure to write or remove the entry.
inline constexpr char kAutostartCaption[] = "Beim Anmelden starten";

// configHome/autostart/jahresbote.desktop, where configHome is $XDG_CONFIG_HOME when it is an
// absolute path (the XDG rules ignore a relative one) and else home/.config. Empty when that needs
// home and home is not an absolute path.
std::string AutostartEntryPath(const char* configHome, const char* home);
// The same from this process's environment.
std::string AutostartEntryPath();

// The launcher beside program (a path to the program file itself), when it is an executable
// regular file whose path can be written into an entry (UTF-8); else empty.
std::string LauncherBeside(const std::string& program);
// The launcher beside the running program, found from its own executable (/proc/self/exe, links
// resolved); empty in a build tree.
std::string InstalledLauncher();

// Whether the entry at path starts the program at login: it exists, can be read, and its
// [Desktop Entry] group says neither Hidden=true nor X-GNOME-Autostart-enabled=false.
bool AutostartEnabled(const std::string& path);

// The text of the entry that starts launcher at login (UTF-8, as desktop entries are), with the
// Exec value and window class of desktop/DesktopEntry.h.
std::string AutostartEntry(std::string_view launcher);

// Writes the entry for launcher at path (on) or removes it (off). The entry is written whole,
// through a scratch file and a rename, into its folder, which is made (0700, as the XDG rules ask)
// when missing. Empty when it worked; else the text of the box that says what failed, in
// Windows-1252 as every box text. Nothing else changes on a failure.
std::string SetAutostart(const std::string& path, std::string_view launcher, bool on);

}  // namespace jb
