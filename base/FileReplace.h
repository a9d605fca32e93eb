#pragma once
// Replacing a data file whole, so that it is never left half-written: the new content goes to a
// scratch file beside the target, which is flushed to disk and renamed over the target. After a
// failure the target holds its old content; after the rename, the new. A file that holds no data
// of the user's (EREIGNIS.TMP) may skip the flush: it is still replaced whole by the rename, for
// this and every other process, but a crash of the machine soon after may leave it old, empty or
// part-written on disk.

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "base/IoError.h"

namespace jb {

// Whether the replacement reaches the disk before ReplaceFileWhole returns.
enum class Durability {
  // The scratch file, and then its directory with the rename, are flushed: the user's files.
  Flushed,
  // Neither is flushed; the kernel writes them back in its own time. Only for a file that the
  // program never reads back as the user's data, so that losing it in a crash loses nothing.
  Unflushed,
};

// The places that name each step in a fatal stop.
struct ReplacePlaces {
  IoPlace create;  // the scratch file (or a target that is not a regular file)
  IoPlace write;
  IoPlace mode;  // giving the scratch file the target's permission bits
  IoPlace flush;
  IoPlace close;
  IoPlace replace;  // the rename over the target
};

// EREIGNIS.DAT's places.
inline constexpr ReplacePlaces kEventReplacePlaces{
    io_place::kEventReplaceCreate, io_place::kEventReplaceWrite, io_place::kEventReplaceMode,
    io_place::kEventReplaceFlush,  io_place::kEventReplaceClose, io_place::kEventReplace};
// EREIGNIS.TMP's places.
inline constexpr ReplacePlaces kTempReplacePlaces{io_place::kTempCreate, io_place::kTempWrite,
                                                  io_place::kTempMode,   io_place::kTempFlush,
                                                  io_place::kTempClose,  io_place::kTempReplace};

// A replacement written in pieces, for content that is not held whole: the scratch file beside
// the target takes the pieces, and only Commit puts it in the target's place. Until then the
// target is untouched, and the scratch file is removed by Abandon or the destructor. The rules are
// ReplaceFileWhole's, which is this in one piece.
class FileReplacement {
 public:
  FileReplacement() = default;
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Opens a new scratch file beside target, a path whose links are resolved (ResolveLinks), and
  // notes the permission bits and owner the target has (a new file gets 0666 less the umask).
  // False with errno set where it cannot be created; a missing entry on the way, as only a
  // directory can be with O_CREAT, is ENOTDIR.
  bool Begin(const std::string& target);
  // Appends size bytes to the scratch file; false with errno set.
  bool Write(const char* data, std::size_t size);
  // The scratch file's descriptor, for a writer that begins its content again (-1 when none).
  int Fd() const { return fd_; }
  // Gives the scratch file the target's permission bits, flushes it unless Unflushed, closes it
  // and renames it over the target, then flushes the directory with the rename. Throws IoError at
  // places.Mode, Flush, Close or Replace after removing the scratch file; the target is then as
  // it was.
  void Commit(const ReplacePlaces& places, Durability durability = Durability::Flushed);
  // Closes and removes the scratch file; the target stays as it was.
  void Abandon();

 private:
  std::string target_;
  std::string scratch_;
  int fd_ = -1;
  bool exists_ = false;  // the target existed at Begin, with these:
  mode_t mode_ = 0;
  uid_t owner_ = 0;
  gid_t group_ = 0;
};

// Replaces the file at path with bytes. Where path is a symbolic link, the file it leads to is
// replaced and the link stays. The scratch file lies in that file's directory, under a name
// unique to this process, so two running copies never share one. The file keeps its permission
// bits (a new file gets 0666 less the umask) and, where this process may keep them, its owner and
// group. Throws IoError at the failing step's place after removing the scratch file; a target
// that exists and is not a regular file is refused at Create with AccessDenied, untouched.
// Unflushed skips the flush step, so places.Flush is never reached then.
void ReplaceFileWhole(const std::string& path, std::string_view bytes, const ReplacePlaces& places,
                      Durability durability = Durability::Flushed);

// Removes the scratch files that replacements of target, a path as it is given (links are not
// followed), left beside it in processes that no longer run: a process killed between writing a
// scratch file and renaming it leaves it behind, and the process id in the name makes every one
// new. Only regular files named exactly as the scratch files of target are, whose process id
// names no process (a process of another user's counts as running), are removed. A failure to
// look or to remove is passed over: nothing depends on it.
void RemoveAbandonedScratchFiles(const std::string& target);

// The same for the files the program replaces in its data directory dataDir (EREIGNIS.DAT,
// EREIGNIS.TMP, OPTIONS.DAT, the two copies EREIGNIS.BAK and EREIGNIS.UTF8.BAK, and KONTAKTE.DAT
// and KONTAKTE.INI of an address book followed), beside each name and, where it is a symbolic link,
// beside the file it leads to. Only while dataDir is claimed by this process, so that no copy of
// the program works there meanwhile.
void RemoveAbandonedDataScratchFiles(std::string_view dataDir);

// The file that path leads to: path itself, or the end of its chain of symbolic links (which
// need not exist). Relative links count from the directory of the link.
std::string ResolveLinks(const std::string& path);

}  // namespace jb
