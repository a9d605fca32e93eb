#pragma once
// Data files live in WorkDir under fixed names in capitals. Paths are never shortened: a cut path
// would name another file.

#include <string>
#include <string_view>

namespace jb {

inline constexpr std::string_view kEventFileName = "EREIGNIS.DAT";
inline constexpr std::string_view kEventTempName = "EREIGNIS.TMP";
// The copies the editor keeps of an EREIGNIS.DAT it rewrites in a way that cannot be undone.
inline constexpr std::string_view kEventBackupName = "EREIGNIS.BAK";
inline constexpr std::string_view kEventUtf8BackupName = "EREIGNIS.UTF8.BAK";
inline constexpr std::string_view kAnnounceFileName = "ANSAGE.TXT";
inline constexpr std::string_view kOptionsFileName = "OPTIONS.DAT";
// The events of the address book this data directory follows, in EREIGNIS.DAT's record format,
// and what the following needs to go on (the address, the sync token, each card's ETag and
// events). Both belong to the program: the user edits the events in the address book itself.
inline constexpr std::string_view kContactsFileName = "KONTAKTE.DAT";
inline constexpr std::string_view kContactsSettingsName = "KONTAKTE.INI";

// workDir joined with name by one '/', never doubled (a root directory already ends in one).
std::string JoinPath(std::string_view workDir, std::string_view name);

// The folder that holds path: everything before its last '/', "/" for a name in the root, and "."
// for a bare name, which lies in the current directory.
std::string DirectoryOf(std::string_view path);
// The name after the last '/' of path; all of path when it has none.
std::string BaseNameOf(std::string_view path);
// The working directory as an absolute path, or "." where it has none to tell (removed while the
// process runs, or below a directory it may not read).
std::string CurrentDirectory();

}  // namespace jb
