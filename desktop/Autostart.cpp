/*
 * Switches the start at login on and off by writing or removing one desktop entry, and reads that
 * entry back to tell its state. The state lives in the file alone: nothing is cached, so a change
 * made by another tool shows at the next AutostartEnabled. AutostartEntryPath gives the path and
 * InstalledLauncher the program to start; both return an empty string when there is none, which a
 * caller has to check for the launcher, as SetAutostart checks only the path. Failures of
 * SetAutostart come back as text for a box.
 */
#include "desktop/Autostart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/Cp1252.h"
#include "base/FileDescriptor.h"
#include "base/FileReplace.h"
#include "base/IoError.h"
#include "base/Paths.h"
#include "base/SysCalls.h"
#include "calendar/EventEncoding.h"
#include "desktop/DesktopEntry.h"

namespace jb {

namespace {

// The entry's places; a failure here is a box, never the fatal stop, so they name the step only.
constexpr ReplacePlaces kAutostartPlaces{io_place::kAutostartCreate, io_place::kAutostartWrite,
                                         io_place::kAutostartMode,   io_place::kAutostartFlush,
                                         io_place::kAutostartClose,  io_place::kAutostartReplace};

// More than any entry of ours or of another tool: a larger file is not read to its end.
constexpr std::size_t kLongestEntry = 64 * 1024;

bool IsAbsolute(const char* path) {
  return path != nullptr && path[0] == '/';
}

// Takes a "\r" off the end only, for files with CRLF line ends. For a lone "\r" last is npos, so
// the count wraps round to 0 and the result is empty.
std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos)
    return {};
  const std::size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Makes dir and the folders above it that are missing, each private to the user; errno of the
// first failure, or 0.
int MakeFolders(const std::string& dir) {
  struct stat info;
  if (::stat(dir.c_str(), &info) == 0)
    return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
  if (errno != ENOENT)
    return errno;
  // The parent comes first, since mkdir makes one level only. The recursion ends at a folder that
  // exists, at "/" or ".", or where DirectoryOf gives back its own argument.
  const std::string parent = DirectoryOf(dir);
  if (parent != dir && parent != "/" && parent != ".") {
    if (const int err = MakeFolders(parent); err != 0)
      return err;
  }
  // EEXIST is no failure: another process may have made the folder since the stat above.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return errno;
  return 0;
}

// The file system's name (mostly UTF-8) as box text: Windows-1252, '?' for what it cannot show.
std::string PathForBox(const std::string& path) {
  std::u16string text;
  for (std::size_t i = 0; i < path.size();) {
    const auto lead = static_cast<std::uint8_t>(path[i]);
    // The length follows from the lead byte alone; a stray continuation byte (0x80 to 0xBF) gets 2
    // as well and is left to IsUtf8Line to judge.
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (lead < 0x80 || !IsUtf8Line(path.substr(i, length), false)) {
      text.push_back(lead < 0x80 ? static_cast<char16_t>(lead) : u'?');
      // Going on by a single byte lets the next valid character be found again; each refused byte
      // costs one '?'.
      ++i;
      continue;
    }
    // The mask keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    // C3 BC gives 3, then 3 * 64 + 0x3C = 0xFC.
    char32_t code = lead & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k)
      code = (code << 6) | (static_cast<std::uint8_t>(path[i + k]) & 0x3F);
    // A code point above 0xFFFF does not fit into one char16_t, so it becomes a single '?' rather
    // than a surrogate pair.
    text.push_back(code <= 0xFFFF ? static_cast<char16_t>(code) : u'?');
    i += length;
  }
  return Utf16ToCp1252(text);
}

// The reason of a failure in the box's words.
std::string Reason(IoCode code) {
  switch (code) {
    case IoCode::FileNotFound:
    case IoCode::PathNotFound:
      return "Ordner nicht gefunden";
    case IoCode::AccessDenied:
      return "Zugriff verweigert";
    case IoCode::ReadError:
      return "Lesefehler";
    case IoCode::WriteError:
      return "Schreibfehler";
    default:
      return "Fehler " + std::to_string(static_cast<int>(code));
  }
}

std::string FailureText(bool on, const std::string& path, IoCode code) {
  // Windows-1252: 0xFC is the u umlaut.
  std::string text = on ? "Der Start beim Anmelden konnte nicht eingerichtet werden."
                        : "Der Start beim Anmelden konnte nicht abgestellt werden.";
  text += "\n\n";
  // Without a path there is no file to name, so code goes unused and the text names the two
  // variables instead.
  text += path.empty() ? std::string(
                             "Kein Ordner f\xFCr Einstellungen: weder XDG_CONFIG_HOME noch HOME "
                             "ist ein absoluter Pfad.")
                       : PathForBox(path) + "\n" + Reason(code);
  return text;
}

}  // namespace

std::string AutostartEntryPath(const char* configHome, const char* home) {
  // Keeps the joined path free of double slashes. A lone "/" becomes empty, which still gives
  // "/autostart/..." once the rest is added.
  auto withoutSlash = [](std::string path) {
    while (!path.empty() && path.back() == '/')
      path.pop_back();
    return path;
  };
  std::string base;
  if (IsAbsolute(configHome)) {
    base = withoutSlash(configHome);
  } else if (IsAbsolute(home)) {
    base = withoutSlash(home) + "/.config";
  } else {
    return {};
  }
  return base + "/autostart/" + kAutostartEntryName;
}

std::string AutostartEntryPath() {
  return AutostartEntryPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

std::string LauncherBeside(const std::string& program) {
  const std::size_t slash = program.find_last_of('/');
  if (slash == std::string::npos)
    return {};
  // slash + 1 keeps the slash, so only the file name is exchanged.
  const std::string launcher = program.substr(0, slash + 1) + kLauncherName;
  struct stat info;
  if (::stat(launcher.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      ::access(launcher.c_str(), X_OK) != 0) {
    return {};
  }
  // A desktop entry is UTF-8; a name in another encoding could not be written into one.
  bool ascii = true;
  // Only a path with a byte from 0x80 up is put to IsUtf8Line below.
  for (char c : launcher)
    ascii = ascii && static_cast<std::uint8_t>(c) < 0x80;
  if (!ascii && !IsUtf8Line(launcher, false))
    return {};
  return launcher;
}

std::string InstalledLauncher() {
  char program[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", program, sizeof program - 1);
  if (length <= 0)
    return {};
  // readlink writes no NUL at the end, so the string is made from the length it returned.
  return LauncherBeside(std::string(program, static_cast<std::size_t>(length)));
}

bool AutostartEnabled(const std::string& path) {
  if (path.empty())
    return false;
  FileDescriptor fd(sys::Open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info;
  // fstat asks about the file that was opened, so the check and the reading below concern the same
  // file even if path is replaced meanwhile.
  if (!fd.IsOpen() || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
    return false;
  std::string text(kLongestEntry, '\0');
  std::size_t filled = 0;
  // One read may return less than asked for, so reading goes on until the end of the file or a
  // full buffer. A longer file is judged by its first 64 KiB.
  while (filled < text.size()) {
    const ssize_t n = sys::Read(fd.Get(), text.data() + filled, text.size() - filled);
    if (n < 0)
      return false;  // what cannot be read here cannot be read by the desktop either
    if (n == 0)
      break;
    filled += static_cast<std::size_t>(n);
  }
  text.resize(filled);

  bool inEntry = false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    const std::string_view line = Trimmed(std::string_view(text).substr(start, end - start));
    // Moved on before any of the continues below, so that a skipped line cannot be looked at
    // twice. For a last line without a line end it becomes size + 1 and ends the loop.
    start = end + 1;
    if (line.empty() || line.front() == '#')
      continue;
    if (line.front() == '[') {
      // Any other group header switches this off again, so the same keys in a later group, such as
      // an action's, do not count.
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    const std::size_t equals = line.find('=');
    if (!inEntry || equals == std::string_view::npos)
      continue;
    const std::string_view key = Trimmed(line.substr(0, equals));
    const std::string_view value = Trimmed(line.substr(equals + 1));
    if (key == "Hidden" && value == "true")
      return false;
    if (key == "X-GNOME-Autostart-enabled" && value == "false")
      return false;
  }
  return true;
}

std::string AutostartEntry(std::string_view launcher) {
  std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Jahresbote\n"
      // UTF-8, as in every desktop entry: "jährliche".
      "Comment=Erinnert an Geburtstage und andere j\xC3\xA4hrliche Ereignisse\n"
      "Exec=";
  // Quotes the path where needed: a launcher in a folder with a blank in its name is written in
  // double quotes, so that it stays one argument.
  entry += DesktopExecValue(launcher);
  entry +=
      "\n"
      "Icon=jahresbote\n"
      "Terminal=false\n"
      "StartupWMClass=";
  entry += kWindowClass;
  entry +=
      "\n"
      "X-GNOME-Autostart-enabled=true\n";
  return entry;
}

std::string SetAutostart(const std::string& path, std::string_view launcher, bool on) {
  if (path.empty())
    return FailureText(on, path, IoCode::PathNotFound);
  if (!on) {
    // An entry that is already gone counts as removed, so switching off twice succeeds.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
      return FailureText(on, path, IoCodeFromErrno(errno, IoCode::WriteError));
    return {};
  }
  // The folders must exist before the replacement, whose scratch file is made in the entry's
  // folder.
  if (const int err = MakeFolders(DirectoryOf(path)); err != 0)
    return FailureText(on, path, IoCodeFromErrno(err, IoCode::WriteError));
  try {
    // Only an IoError becomes box text; another exception, such as one for lack of memory, passes
    // on to the caller.
    ReplaceFileWhole(path, AutostartEntry(launcher), kAutostartPlaces);
  } catch (const IoError& error) {
    return FailureText(on, path, error.Code());
  }
  return {};
}

}  // namespace jb
