#include "cli/DataDirectory.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "base/FileDescriptor.h"
#include "base/Paths.h"
#include "base/ReadOnlyFile.h"
#include "base/SysCalls.h"
#include "cli/CommandLine.h"
#include "cli/TerminalText.h"
#include "desktop/install/DataDirRule.h"

extern char** environ;

namespace jb {

namespace {

// The status with which the script reports that the rule found no directory.
constexpr int kRuleFound = 0;
constexpr int kRuleFoundNone = 3;

bool IsMissing(int err) {
  return err == ENOENT || err == ENOTDIR;
}

}  // namespace

DataDirectory DesktopDataDirectory() {
  // The rule is shell code, and running it with the shell is what keeps it one rule: a copy in C++
  // would drift from the launcher's. It is run only when the working directory has no
  // EREIGNIS.DAT, and it reads nothing but XDG_DATA_HOME and HOME.
  std::string script = kDataDirRule;
  script += "\njb_find_data_dir || exit 3\nprintf '%s\\n' \"$jb_data_dir\"\n";

  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    return {{}, "/bin/sh kann nicht gestartet werden"};
  }
  FileDescriptor readEnd(ends[0]);
  FileDescriptor writeEnd(ends[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), STDOUT_FILENO);
  char sh[] = "sh";
  char dashC[] = "-c";
  char* const argv[] = {sh, dashC, script.data(), nullptr};
  pid_t child = -1;
  const int spawned = ::posix_spawn(&child, "/bin/sh", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  writeEnd.Reset();
  if (spawned != 0) {
    return {{}, "/bin/sh kann nicht gestartet werden"};
  }

  std::string output;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(readEnd.Get(), buffer, sizeof buffer);
    if (n > 0) {
      output.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }

  if (WIFEXITED(status) && WEXITSTATUS(status) == kRuleFoundNone) {
    return {{}, "HOME ist kein absoluter Pfad"};
  }
  // printf ends the path with one line feed; a path may end in line feeds of its own.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != kRuleFound || output.empty() ||
      output.back() != '\n') {
    return {{}, "die Regel des Starters ist in /bin/sh gescheitert"};
  }
  output.pop_back();
  return {output, {}};
}

std::string ChooseDataDirectory(const std::optional<std::string>& dir, std::string& error) {
  if (dir) {
    struct stat info;
    if (::stat(dir->c_str(), &info) != 0) {
      error = PrintableUtf8(*dir) + ": " +
              (IsMissing(errno) ? std::string("Verzeichnis nicht gefunden") : ErrnoReason(errno));
      return {};
    }
    if (!S_ISDIR(info.st_mode)) {
      error = PrintableUtf8(*dir) + ": ist kein Verzeichnis";
      return {};
    }
    return *dir;
  }

  const std::string cwd = CurrentDirectory();
  struct stat info;
  if (::stat(JoinPath(cwd, kEventFileName).c_str(), &info) == 0 || !IsMissing(errno)) {
    return cwd;
  }
  DataDirectory data = DesktopDataDirectory();
  if (data.path.empty()) {
    error =
        "keine EREIGNIS.DAT im Arbeitsverzeichnis, und das Datenverzeichnis ist nicht zu "
        "finden: " +
        data.error;
  }
  return data.path;
}

// The window's scan takes a file it cannot open as missing, which suits a window that must come
// up; a command that said nothing about a file it could not read would pass an error off as a file
// without events.
std::string CheckEventFile(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) {
    return IsMissing(errno) ? std::string() : ErrnoReason(errno);
  }
  if (S_ISDIR(info.st_mode)) {
    return ErrnoReason(EISDIR);
  }
  if (!S_ISREG(info.st_mode)) {
    return "ist keine gewöhnliche Datei";
  }
  const int fd = OpenReadOnlyFile(path);
  if (fd < 0) {
    return ErrnoReason(errno);
  }
  sys::Close(fd);
  return {};
}

std::string ChooseReadableDataDirectory(const std::optional<std::string>& dir, std::string& error) {
  std::string chosen = ChooseDataDirectory(dir, error);
  if (!error.empty()) {
    return {};
  }
  const std::string eventPath = JoinPath(chosen, kEventFileName);
  if (std::string reason = CheckEventFile(eventPath); !reason.empty()) {
    error = PrintableUtf8(eventPath) + ": " + reason;
    return {};
  }
  return chosen;
}

}  // namespace jb
